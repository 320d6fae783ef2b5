/*
 * Runs closures one at a time, in the order they were queued, on a single thread started by the
 * first call. run() wraps the work in a task, queues it and blocks on the task's future. The queue
 * and its thread are shared by the whole process.
 */
#include "process/spawner_thread.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <future>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace platform::process {

namespace {

class WorkQueue {
  public:
    void push(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        m_added.notify_one();
    }

    [[noreturn]] void serve() {
        while (true) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_added.wait(lock, [&] { return !m_work.empty(); });
                // Moved out so that the work runs without the lock and other threads can queue
                // more meanwhile.
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
        }
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<std::function<void()>> m_work;
};

struct Spawner {
    WorkQueue* queue = nullptr;
    std::string error;
};

Spawner start_spawner() {
    // Never destroyed: the thread serving it runs until the program ends.
    auto* queue = new WorkQueue;
    try {
        std::thread thread([queue] {
            pthread_setname_np(pthread_self(), "process-spawner");
            // Children start with every signal blocked and unblock them only
            // after resetting the dispositions, so no handler of this program
            // can run in a child.
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, nullptr);
            queue->serve();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        delete queue;
        return {nullptr, std::string("cannot start the process thread: ") + error.what()};
    }
    return {queue, {}};
}

} // namespace

Result<void> SpawnerThread::run(std::function<void()> work) {
    // Initialized once, even when several threads make the first call together; a failed start is
    // kept, and later calls return the same error.
    static const Spawner spawner = start_spawner();
    if (!spawner.queue)
        return fail(Error(spawner.error));
    // std::function needs a copyable callable and packaged_task can only be moved, hence the
    // shared pointer.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    auto done = task->get_future();
    spawner.queue->push([task] { (*task)(); });
    // Rethrows what the work threw. Work that calls run() itself would wait here for its own
    // thread.
    done.get();
    return {};
}

} // namespace platform::process
