/*
 * Waits with poll() on a child's output pipes, its exit descriptor and the channel's wake
 * descriptor, and sends what it learns into the event channel. Bytes from a pipe go through that
 * stream's own splitter, and the lines it yields are sent with the stream's kind. The outcome of
 * reap() is stored when it arrives but sent after the loop, so lines still in the pipes go out
 * ahead of it. One detached thread runs the watcher, so its own members need no lock; the reaper
 * and the channel are shared with other threads.
 */
#include "process/output_watcher.h"

#include "process/event_channel.h"
#include "process/line_splitter.h"
#include "process/reaper.h"

#include <array>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::process {

namespace {

// One read takes at most this much (what a pipe holds by default), so that a
// busy child's lines are handled many to a wake-up; a carriage return ends a
// line only when the data of a read holds no line feed.
constexpr size_t read_size = 65536;

enum class StreamKind { Stdout, Stderr };

struct Stream {
    UniqueFd fd;
    StreamKind kind;
    LineSplitter splitter;
};

class OutputWatcher {
  public:
    OutputWatcher(std::shared_ptr<Reaper> reaper, std::shared_ptr<EventChannel> channel, UniqueFd out,
                  UniqueFd err)
        : m_reaper(std::move(reaper)),
          m_channel(std::move(channel)), m_streams{Stream{std::move(out), StreamKind::Stdout, {}},
                                                   Stream{std::move(err), StreamKind::Stderr, {}}} {}

    void run() {
        while (!finished())
            watch_once();
        // finished() has returned true, so m_exit is set and can be dereferenced.
        if (!m_channel->receiver_closed()) {
            if (m_exit->has_value())
                m_channel->send(Terminated{m_exit->value()});
            else
                m_channel->send(ProcessError{m_exit->error().message()});
        }
        m_channel->close_sender();
    }

  private:
    bool finished() const {
        if (!m_exit)
            return false;
        // An exit does not end the watch while a pipe is open: unread output may remain, and a
        // descendant may still hold the writing end. An absent pipe counts as ended.
        const bool pipes_open = m_streams[0].fd || m_streams[1].fd;
        return !pipes_open || m_channel->receiver_closed();
    }

    void watch_once() {
        std::array<pollfd, 4> fds{};
        size_t count = 0;
        std::array<Stream*, 2> polled{};
        for (auto& stream : m_streams) {
            if (stream.fd) {
                polled[count] = &stream;
                fds[count++] = {stream.fd.get(), POLLIN, 0};
            }
        }
        // The pipes fill the first slots, so fds[i] belongs to polled[i]. With one pipe and no
        // exit yet, the exit is slot 1 and the wake descriptor slot 2; the wake descriptor is the
        // last slot in every case.
        const size_t pipes = count;
        const size_t exit_slot = count;
        if (!m_exit)
            fds[count++] = {m_reaper->exit_fd(), POLLIN, 0};
        fds[count++] = {m_channel->wake_fd(), POLLIN, 0};

        if (::poll(fds.data(), count, -1) < 0) {
            if (errno != EINTR)
                give_up_watching(errno);
            return;
        }
        if (!m_exit && fds[exit_slot].revents)
            m_exit = m_reaper->reap();
        // Reading the counter before take_over() resets it, so a wake-up that comes during
        // take_over() makes the next poll() return.
        if (fds[count - 1].revents) {
            uint64_t counter;
            [[maybe_unused]] const auto ignored = ::read(m_channel->wake_fd(), &counter, sizeof counter);
            m_channel->take_over();
        }
        for (size_t i = 0; i < pipes; ++i) {
            // A hang-up sets revents too; the read then returns the remaining data, or 0 at the
            // end.
            if (fds[i].revents)
                read_from(*polled[i]);
        }
    }

    void read_from(Stream& stream) {
        const ssize_t got = ::read(stream.fd.get(), m_buffer.data(), m_buffer.size());
        if (got > 0) {
            stream.splitter.feed(std::string_view(m_buffer.data(), static_cast<size_t>(got)),
                                 [&](std::string line) { deliver(stream.kind, std::move(line)); });
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // Saved first, because the callbacks and the close below can change errno.
        const int error = got < 0 ? errno : 0;
        stream.splitter.finish([&](std::string line) { deliver(stream.kind, std::move(line)); });
        stream.fd.reset();
        if (error)
            m_channel->send(ProcessError{Error::from_syscall("read", error).message()});
    }

    void deliver(StreamKind kind, std::string line) {
        if (kind == StreamKind::Stdout)
            m_channel->send(StdoutLine{std::move(line)});
        else
            m_channel->send(StderrLine{std::move(line)});
    }

    // poll() itself failed (it can only run out of memory here): report it,
    // stop reading, and fall back to a plain wait for the exit.
    void give_up_watching(int error) {
        m_channel->send(ProcessError{Error::from_syscall("poll", error).message()});
        // With both pipes closed and the exit stored below, finished() is true and run() leaves
        // its loop.
        for (auto& stream : m_streams) {
            stream.splitter.finish([&](std::string line) { deliver(stream.kind, std::move(line)); });
            stream.fd.reset();
        }
        if (!m_exit)
            m_exit = m_reaper->reap();
    }

    std::shared_ptr<Reaper> m_reaper;
    std::shared_ptr<EventChannel> m_channel;
    std::array<Stream, 2> m_streams;
    std::optional<Result<ExitRecord>> m_exit;
    std::array<char, read_size> m_buffer;
};

} // namespace

Result<void> start_output_watcher(std::shared_ptr<Reaper> reaper, std::shared_ptr<EventChannel> channel,
                                  UniqueFd stdout_pipe, UniqueFd stderr_pipe) {
    auto watcher = std::make_shared<OutputWatcher>(std::move(reaper), std::move(channel),
                                                   std::move(stdout_pipe), std::move(stderr_pipe));
    try {
        std::thread thread([watcher] {
            pthread_setname_np(pthread_self(), "process-watch");
            watcher->run();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        return fail(Error(std::string("cannot start the output reader: ") + error.what()));
    }
    return {};
}

} // namespace platform::process
