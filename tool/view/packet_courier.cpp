#include "tool/view/packet_courier.h"

#include <boost/asio/post.hpp>

namespace kestrim::tool::view {

void PacketCourier::put(client::FramedPacket packet) {
    bool tell = false;
    {
        std::lock_guard hold(lock_);
        tell = mailbox_.put(std::move(packet));
    }
    if (tell) boost::asio::post(io_, [this] { deliver(); });
}

void PacketCourier::lost(std::string why) {
    boost::asio::post(io_, [this, why = std::move(why)] { hub_.agentLost(why); });
}

void PacketCourier::deliver() {
    std::vector<client::FramedPacket> packets;
    {
        std::lock_guard hold(lock_);
        packets = mailbox_.takeAll();
    }
    for (auto& packet : packets) hub_.fromAgent(std::move(packet));
}

}  // namespace kestrim::tool::view
