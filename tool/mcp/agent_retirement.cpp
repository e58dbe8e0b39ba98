#include "tool/mcp/agent_retirement.h"

namespace kestrim::tool::mcp {

AgentRetirement::AgentRetirement() : thread_([this] { run(); }) {}

AgentRetirement::~AgentRetirement() {
    {
        std::lock_guard guard(queue_->lock);
        queue_->open = false;
    }
    queue_->handedOver.notify_all();
    thread_.join();
}

std::shared_ptr<LiveAgent> AgentRetirement::own(std::unique_ptr<LiveAgent> agent) {
    return std::shared_ptr<LiveAgent>(agent.release(), [queue = queue_](LiveAgent* ending) { hand(queue, ending); });
}

void AgentRetirement::hand(const std::shared_ptr<Queue>& queue, LiveAgent* agent) {
    {
        std::lock_guard guard(queue->lock);
        if (queue->open) {
            queue->agents.push_back(agent);
            queue->handedOver.notify_all();
            return;
        }
    }
    delete agent;
}

void AgentRetirement::run() {
    std::unique_lock lock(queue_->lock);
    for (;;) {
        queue_->handedOver.wait(lock, [&] { return !queue_->open || !queue_->agents.empty(); });
        if (queue_->agents.empty()) return;
        auto ending = std::move(queue_->agents);
        queue_->agents.clear();
        lock.unlock();
        for (LiveAgent* agent : ending) delete agent;
        lock.lock();
    }
}

}  // namespace kestrim::tool::mcp
