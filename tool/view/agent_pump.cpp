#include "tool/view/agent_pump.h"

namespace kestrim::tool::view {

AgentPump::AgentPump(client::AgentClient& agent, boost::asio::io_context& io, ViewerHub& hub)
    : agent_(agent), courier_(io, hub), thread_(&AgentPump::run, this) {}

AgentPump::~AgentPump() {
    stopping_ = true;
    thread_.join();
}

void AgentPump::run() {
    try {
        while (!stopping_) {
            if (auto packet = agent_.nextFramedPacket(std::chrono::milliseconds(200))) {
                courier_.put(std::move(*packet));
            } else if (agent_.outputEnded()) {
                return courier_.lost("the agent has ended");
            }
        }
    } catch (const client::MalformedStream& e) {
        courier_.lost(std::string("the agent's output is corrupt: ") + e.what());
    }
}

}  // namespace kestrim::tool::view
