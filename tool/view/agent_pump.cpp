#include "tool/view/agent_pump.h"

#include <boost/asio/post.hpp>

namespace kestrim::tool::view {

AgentPump::AgentPump(client::AgentClient& agent, boost::asio::io_context& io, ViewerHub& hub)
    : agent_(agent), io_(io), hub_(hub), thread_(&AgentPump::run, this) {}

AgentPump::~AgentPump() {
    stopping_ = true;
    thread_.join();
}

void AgentPump::run() {
    std::string lost;
    try {
        while (!stopping_) {
            auto packet = agent_.nextFramedPacket(std::chrono::milliseconds(200));
            if (!packet) {
                if (!agent_.outputEnded()) continue;
                lost = "the agent has ended";
                break;
            }
            bool tell = false;
            {
                std::lock_guard hold(lock_);
                tell = mailbox_.put(std::move(*packet));
            }
            if (tell) boost::asio::post(io_, [this] { deliver(); });
        }
    } catch (const client::MalformedStream& e) {
        lost = std::string("the agent's output is corrupt: ") + e.what();
    }
    if (!lost.empty()) boost::asio::post(io_, [this, lost] { hub_.agentLost(lost); });
}

void AgentPump::deliver() {
    std::vector<client::FramedPacket> packets;
    {
        std::lock_guard hold(lock_);
        packets = mailbox_.takeAll();
    }
    for (auto& packet : packets) hub_.fromAgent(std::move(packet));
}

}  // namespace kestrim::tool::view
