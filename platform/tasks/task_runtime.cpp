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

namespace {
// Static initialisation of the executable runs on the main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();
} // namespace

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void post_to_main(std::function<void()> work) {
    // An idle source always queues. g_main_context_invoke would instead run the
    // work on the calling thread whenever it can acquire the context, for
    // example before the main loop has started.
    auto* boxed = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace platform::tasks
