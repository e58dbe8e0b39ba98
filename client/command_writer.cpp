#include "client/command_writer.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "client/agent_options.h"
#include "client/pipe_pacing.h"

namespace kestrim::client {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(TimePoint deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

CommandWriter::CommandWriter(UniqueFd input, CommandQueue::Limits limits)
    : input_(std::move(input)), limits_(limits), queue_(limits), lastProgress_(Clock::now()) {
    int fds[2];
    if (pipe(fds) != 0) throw AgentError("cannot make a pipe for the command writer");
    wakeRead_.reset(fds[0]);
    wakeWrite_.reset(fds[1]);
    for (const int fd : fds) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        makeNonBlocking(fd);
    }
    // Only this end: the agent's end of the pipe is a file of its own.
    makeNonBlocking(input_.get());
    holdOnePage(input_.get());
    thread_ = std::thread(&CommandWriter::run, this);
}

CommandWriter::~CommandWriter() { stop(Clock::now()); }

void CommandWriter::wake() {
    const char byte = 0;
    // A full wake pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite_.get(), &byte, 1);
}

void CommandWriter::markGone() {
    std::lock_guard hold(lock_);
    gone_ = true;
    changed_.notify_all();
}

bool CommandWriter::drain() {
    std::unique_lock hold(lock_);
    const TimePoint start = Clock::now();
    for (;;) {
        if (gone_) return false;
        if (queue_.allDelivered()) return true;
        const TimePoint stalledAt = std::max(lastProgress_, start) + limits_.stallTimeout;
        if (Clock::now() >= stalledAt) return false;
        changed_.wait_until(hold, stalledAt);
    }
}

bool CommandWriter::stop(TimePoint deadline) {
    if (!thread_.joinable()) return false;
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
        stopDeadline_ = deadline;
        changed_.notify_all();
    }
    wake();
    thread_.join();
    return cutShort_;
}

void CommandWriter::run() {
    std::string batch;
    size_t written = 0;
    bool awaitingEmpty = false;  // all of the batch is in the pipe; the agent has not read it all yet
    for (;;) {
        bool wantsPipe = false;
        int timeout = -1;
        {
            std::lock_guard hold(lock_);
            // Once stopping, the last lines go as fast as the pipe takes them.
            if (written == batch.size() && (!awaitingEmpty || stopping_)) {
                batch = queue_.take();
                written = 0;
                awaitingEmpty = false;
                if (!batch.empty()) changed_.notify_all();  // room for more
            }
            if (stopping_ && (batch.empty() || Clock::now() >= stopDeadline_)) {
                cutShort_ = written > 0 && written < batch.size() && batch[written - 1] != '\n';
                return;
            }
            wantsPipe = written < batch.size() || awaitingEmpty;
            if (stopping_) timeout = millisecondsUntil(stopDeadline_);
        }
        pollfd fds[2] = {{input_.get(), static_cast<short>(wantsPipe ? POLLOUT : 0), 0}, {wakeRead_.get(), POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) return markGone();
        if (fds[1].revents & POLLIN) {
            char sink[64];
            while (read(wakeRead_.get(), sink, sizeof sink) > 0) {
            }
        }
        // The agent has closed its input, which for a pipe means it has ended.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return markGone();
        if ((fds[0].revents & POLLOUT) && !writeSome(batch, written, awaitingEmpty)) return markGone();
    }
}

bool CommandWriter::writeSome(std::string& batch, size_t& written, bool& awaitingEmpty) {
    if (written == batch.size()) {
        // The pipe shows writable again: the agent has read the whole batch.
        awaitingEmpty = false;
        std::lock_guard hold(lock_);
        queue_.delivered();
        lastProgress_ = Clock::now();
        changed_.notify_all();
        return true;
    }
    const ssize_t n = write(input_.get(), batch.data() + written, batch.size() - written);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    written += static_cast<size_t>(n);
    awaitingEmpty = written == batch.size();
    std::lock_guard hold(lock_);
    lastProgress_ = Clock::now();
    return true;
}

}  // namespace kestrim::client
