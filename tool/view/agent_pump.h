#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <thread>

#include "client/agent_client.h"
#include "tool/view/packet_courier.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

// Reads the agent's packets on a thread of its own and hands them to a
// courier for the hub. When the agent's output ends or is corrupt, the hub
// is told the agent is lost.
//
// Threads: the pump's own, and the I/O thread for deliveries. Lifetime: the
// destructor stops and joins the thread; the I/O context must not run
// deliveries after it (the owner stops it first).
class AgentPump {
public:
    AgentPump(client::AgentClient& agent, boost::asio::io_context& io, ViewerHub& hub);
    ~AgentPump();
    AgentPump(const AgentPump&) = delete;
    AgentPump& operator=(const AgentPump&) = delete;

private:
    void run();

    client::AgentClient& agent_;
    PacketCourier courier_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrim::tool::view
