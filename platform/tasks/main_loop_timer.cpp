/*
 * Wraps a GLib timeout around a heap copy of the callback, which the destroy notify deletes when
 * the source is removed after a false return.
 */
#include "tasks/main_loop_timer.h"

#include <glib.h>

namespace platform::tasks {

void repeat_on_main(std::chrono::milliseconds interval, std::function<bool()> tick) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()),
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new std::function<bool()>(std::move(tick)),
        [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

} // namespace platform::tasks
