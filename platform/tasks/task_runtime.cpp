#include "tasks/task_runtime.h"

#include <atomic>
#include <glib.h>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace platform::tasks {

Result<void> spawn(std::string name, std::function<void()> work) {
    try {
        std::thread thread([name = std::move(name), work = std::move(work)] {
            // Thread names are limited to 15 bytes by the kernel.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            work();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        return fail(Error::from_syscall("pthread_create", error.code().value()));
    }
    return {};
}

namespace {
// Static initialisation of the executable runs on the main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();
} // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

namespace {
// The main loop's own lock orders the hand-off, but GLib's locks are invisible
// to thread checkers; the flag states the same order where they can see it.
struct PostedWork {
    std::function<void()> work;
    std::atomic<bool> posted{false};
};
} // namespace

void post_to_main(std::function<void()> work) {
    // An idle source always queues. g_main_context_invoke would instead run the
    // work on the calling thread whenever it can acquire the context, for
    // example before the main loop has started.
    auto* boxed = new PostedWork{std::move(work)};
    boxed->posted.store(true, std::memory_order_release);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<PostedWork*>(data);
            posted->posted.load(std::memory_order_acquire);
            posted->work();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<PostedWork*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace platform::tasks
