#include "tool/mcp/agent_link.h"

#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {

AgentLink::AgentLink(Starter starter, ImageLimits limits)
    : starter_(std::move(starter)), limits_(limits), thread_([this] { run(); }) {}

AgentLink::~AgentLink() {
    std::shared_ptr<LiveAgent> last;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        last = std::move(current_);
    }
    changed_.notify_all();
    last.reset();  // retired: ended on the link's thread, which ends everything before it stops
    thread_.join();
}

void AgentLink::wake() {
    { std::lock_guard guard(lock_); }
    changed_.notify_all();
}

void AgentLink::retire(LiveAgent* agent) {
    {
        std::lock_guard guard(lock_);
        retired_.push_back(agent);
    }
    changed_.notify_all();
}

void AgentLink::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || startWanted_ || !retired_.empty(); });
        if (!retired_.empty()) {
            auto ending = std::move(retired_);
            retired_.clear();
            lock.unlock();
            for (LiveAgent* agent : ending) delete agent;
            lock.lock();
            continue;
        }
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
        started = std::shared_ptr<LiveAgent>(new LiveAgent(starter_(), limits_),
                                             [this](LiveAgent* agent) { retire(agent); });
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
