#include "tasks/task_runtime.h"

#include <glib.h>
#include <pthread.h>
#include <thread>

namespace platform::tasks {

void spawn(std::string name, std::function<void()> work) {
    std::thread thread([name = std::move(name), work = std::move(work)] {
        // Thread names are limited to 15 bytes by the kernel.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        work();
    });
    thread.detach();
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace platform::tasks
