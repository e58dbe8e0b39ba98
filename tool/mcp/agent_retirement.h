#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tool/mcp/live_agent.h"

namespace kestrim::tool::mcp {

// Ends agents on a thread of its own, since an agent's end can take seconds
// (one that is stuck is killed after a grace), so that no call, no
// transport and no start waits for it. An agent's last owner hands it over
// wherever it lets go; one let go after the retirement has ended is ended
// right there.
//
// Threads: any. Locks: its own, a leaf, held only to hand an agent over.
class AgentRetirement {
public:
    AgentRetirement();
    // Ends the agents handed over, then stops.
    ~AgentRetirement();
    AgentRetirement(const AgentRetirement&) = delete;
    AgentRetirement& operator=(const AgentRetirement&) = delete;

    // The agent, owned so that its end comes here.
    std::shared_ptr<LiveAgent> own(std::unique_ptr<LiveAgent> agent);

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable handedOver;
        std::vector<LiveAgent*> agents;
        bool open = true;
    };
    static void hand(const std::shared_ptr<Queue>& queue, LiveAgent* agent);
    void run();

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::thread thread_;
};

}  // namespace kestrim::tool::mcp
