#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include "client/agent_client.h"
#include "tool/view/packet_mailbox.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

// Carries the agent's packets to the hub on the I/O thread: a thread of its
// own reads them, and the mailbox between keeps only the newest of each
// kind, with at most one delivery posted to the I/O thread at a time. When
// the agent's output ends or is corrupt, the hub is told the agent is lost.
//
// Threads: the pump's own, and the I/O thread for deliveries. Locks:
// `lock_` is a leaf, held only around the mailbox, never while posting or
// calling the hub. Lifetime: the destructor stops and joins the thread;
// the I/O context must not run deliveries after it (the owner stops it first).
class AgentPump {
public:
    AgentPump(client::AgentClient& agent, boost::asio::io_context& io, ViewerHub& hub);
    ~AgentPump();
    AgentPump(const AgentPump&) = delete;
    AgentPump& operator=(const AgentPump&) = delete;

private:
    void run();
    void deliver();

    client::AgentClient& agent_;
    boost::asio::io_context& io_;
    ViewerHub& hub_;
    std::mutex lock_;
    PacketMailbox mailbox_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrim::tool::view
