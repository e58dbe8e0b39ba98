#include "tool/mcp/agent_link.h"

#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {

AgentLink::AgentLink(Starter starter, ImageLimits limits, Started started)
    : starter_(std::move(starter)), limits_(limits), started_(std::move(started)), thread_([this] { run(); }) {}

AgentLink::~AgentLink() {
    std::shared_ptr<LiveAgent> last;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        last = std::move(current_);
    }
    changed_.notify_all();
    thread_.join();
    last.reset();  // to the retirement, which ends it before it stops
}

void AgentLink::wake() {
    { std::lock_guard guard(lock_); }
    changed_.notify_all();
}

void AgentLink::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || startWanted_; });
        if (stopping_) return;
        startOne(lock);
    }
}

void AgentLink::startOne(std::unique_lock<std::mutex>& lock) {
    startWanted_ = false;
    starting_ = true;
    lock.unlock();
    std::shared_ptr<LiveAgent> started;
    std::optional<std::string> failure;
    try {
        started = retirement_.own(std::make_unique<LiveAgent>(starter_(), limits_));
        if (started_) started_(started);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    lock.lock();
    starting_ = false;
    current_ = std::move(started);
    failure_ = std::move(failure);
    changed_.notify_all();
}

std::shared_ptr<LiveAgent> AgentLink::acquire(TimePoint deadline, CancelToken& cancel) {
    const CancelToken::Waking waking(cancel, [this] { wake(); });
    std::shared_ptr<LiveAgent> lost;  // dropped once the lock is released
    std::unique_lock lock(lock_);
    for (;;) {
        if (cancel.cancelled()) throw Cancelled();
        if (current_ && !current_->screen().lost()) return current_;
        if (current_) lost = std::move(current_);
        if (failure_ && !starting_ && !startWanted_) {
            const std::string message = std::move(*failure_);
            failure_.reset();
            throw ToolFailure(message);
        }
        if (!starting_ && !startWanted_) {
            startWanted_ = true;
            changed_.notify_all();
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && (starting_ || startWanted_))
            throw ToolFailure("the agent has not started yet; try again in a moment");
    }
}

}  // namespace kestrim::tool::mcp
