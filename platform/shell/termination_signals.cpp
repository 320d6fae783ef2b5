#include "shell/termination_signals.h"

#include <csignal>
#include <glib-unix.h>
#include <memory>

namespace platform::shell {

void watch_termination_signals(TerminationHandler handler) {
    struct Watch {
        int number;
        const char* name;
        std::shared_ptr<TerminationHandler> handler;
    };
    auto shared = std::make_shared<TerminationHandler>(std::move(handler));
    for (const auto& [number, name] :
         {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        g_unix_signal_add_full(
            G_PRIORITY_HIGH, number,
            [](gpointer data) -> gboolean {
                const auto* watch = static_cast<Watch*>(data);
                (*watch->handler)(watch->number, watch->name);
                return G_SOURCE_CONTINUE;
            },
            new Watch{number, name, shared}, [](gpointer data) { delete static_cast<Watch*>(data); });
    }
}

} // namespace platform::shell
