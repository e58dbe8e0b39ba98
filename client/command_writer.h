#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

#include "client/command_queue.h"
#include "client/unique_fd.h"

namespace kestrim::client {

// Writes the queue's lines to the agent's standard input from a thread of
// its own, so that no caller ever waits on the agent to queue a command.
// The pipe is non-blocking on this side and holds one page: a batch is taken
// from the queue only when the agent has read all of the last one, so
// commands not yet read stay in the queue, where an origin's end or a
// stopped text can still take them back.
//
// Threads: every member may be called from any thread, except `stop`, which
// the owner calls once. Locks: `lock_` is a leaf, held only for the queue
// and this object's flags, never while writing, polling or waking the thread.
class CommandWriter {
public:
    CommandWriter(UniqueFd input, CommandQueue::Limits limits);
    ~CommandWriter();
    CommandWriter(const CommandWriter&) = delete;
    CommandWriter& operator=(const CommandWriter&) = delete;

    // Runs `change` on the queue, then wakes the thread. One that queues
    // (returns a SendStatus) is not run once the agent no longer reads, and
    // AgentGone is returned instead.
    template <typename Change>
    auto change(Change&& change) {
        using Result = std::invoke_result_t<Change, CommandQueue&>;
        std::unique_lock hold(lock_);
        if constexpr (std::is_void_v<Result>) {
            change(queue_);
            hold.unlock();
            wake();
        } else {
            if constexpr (std::is_same_v<Result, SendStatus>) {
                if (gone_ || stopping_) return SendStatus::AgentGone;
            }
            const Result result = change(queue_);
            hold.unlock();
            wake();
            return result;
        }
    }
    // Reads the queue without changing it.
    template <typename Look>
    auto look(Look&& look) const {
        std::lock_guard hold(lock_);
        return look(queue_);
    }
    // Waits until `done(queue)` holds, or the agent is gone, or the deadline
    // passes; returns whether `done` held.
    template <typename Done>
    bool waitFor(Done&& done, TimePoint deadline) {
        std::unique_lock hold(lock_);
        changed_.wait_until(hold, deadline, [&] { return gone_ || done(queue_); });
        return done(queue_);
    }
    // Pushes with `push(queue, now)`, waiting while the queue is full, until
    // it is queued, or the queue has stayed full for the stall timeout, or the
    // agent is gone.
    template <typename Push>
    SendStatus pushWaiting(Push&& push);

    // Waits until every queued line has been read by the agent: true then;
    // false when the agent goes, or reads nothing for the stall timeout.
    bool drain();
    // Ends the thread; what it has not written by `deadline` is dropped.
    // True when that cut a line short: the agent would run the part it got
    // as a line of its own once its input ends, so the owner ends the agent
    // first.
    bool stop(TimePoint deadline);
    void closeInput() { input_.reset(); }

private:
    void run();
    void wake();
    // False when the thread is to end.
    bool writeSome(std::string& batch, size_t& written, bool& awaitingEmpty);
    void markGone();

    UniqueFd input_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    CommandQueue::Limits limits_;
    mutable std::mutex lock_;
    std::condition_variable changed_;  // a batch taken, the agent read, or it went
    CommandQueue queue_;
    TimePoint lastProgress_;
    bool gone_ = false;
    bool stopping_ = false;
    TimePoint stopDeadline_;
    bool cutShort_ = false;  // written by the thread as it ends, read after the join
    std::thread thread_;
};

template <typename Push>
SendStatus CommandWriter::pushWaiting(Push&& push) {
    std::unique_lock hold(lock_);
    for (;;) {
        if (gone_ || stopping_) return SendStatus::AgentGone;
        const SendStatus status = push(queue_, std::chrono::steady_clock::now());
        if (status != SendStatus::QueueFull) {
            hold.unlock();
            wake();
            return status;
        }
        const TimePoint stalledAt = *queue_.fullSince() + limits_.stallTimeout;
        changed_.wait_until(hold, stalledAt, [&] { return gone_ || !queue_.fullSince(); });
    }
}

}  // namespace kestrim::client
