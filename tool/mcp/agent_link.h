#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tool/mcp/agent_retirement.h"
#include "tool/mcp/cancel_token.h"
#include "tool/mcp/live_agent.h"

namespace kestrim::tool::mcp {

// Starts agents and keeps the current one: the first at once, beside the
// server (initialize is answered without waiting for it), and another for
// the next call after one was lost or could not start. A call that needs
// the agent waits while a start is on its way; a start that failed is
// reported to the first call after it.
//
// Threads: any call from any thread. Starts happen on the link's own
// thread, ends on the retirement's, so no call and no transport waits for
// an agent to start or end. Lock order: the link's lock, then a
// ScreenWatch's; no agent is started, ended or sent to with the lock held.
class AgentLink {
public:
    // Starts an agent, or throws with a message that says what to do.
    using Starter = std::function<std::unique_ptr<client::AgentClient>()>;
    // Told of each agent that started, on the link's thread.
    using Started = std::function<void(const std::shared_ptr<LiveAgent>&)>;

    AgentLink(Starter starter, ImageLimits limits, Started started = {});
    // Waits for a start on its way, then ends every agent.
    ~AgentLink();
    AgentLink(const AgentLink&) = delete;
    AgentLink& operator=(const AgentLink&) = delete;

    // The running agent. Throws ToolFailure when it could not be started
    // (or no start finished by the deadline), Cancelled when the call is.
    std::shared_ptr<LiveAgent> acquire(TimePoint deadline, CancelToken& cancel);

private:
    void run();
    void startOne(std::unique_lock<std::mutex>& lock);
    void wake();

    Starter starter_;
    ImageLimits limits_;
    Started started_;
    AgentRetirement retirement_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::shared_ptr<LiveAgent> current_;
    std::optional<std::string> failure_;  // of the last start, until a call has been told
    bool startWanted_ = true;             // the first start, at once
    bool starting_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kestrim::tool::mcp
