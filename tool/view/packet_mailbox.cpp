#include "tool/view/packet_mailbox.h"

namespace kestrim::tool::view {

bool PacketMailbox::put(client::FramedPacket packet) {
    const bool wasEmpty = empty();
    if (std::holds_alternative<client::VideoFrame>(packet.packet)) {
        frame_ = std::move(packet);
    } else if (std::holds_alternative<client::CursorReport>(packet.packet)) {
        cursor_ = std::move(packet);
    } else if (std::get<client::TextLine>(packet.packet).text.starts_with("CLIP|")) {
        clipboard_ = std::move(packet);
    } else {
        return false;
    }
    return wasEmpty;
}

std::vector<client::FramedPacket> PacketMailbox::takeAll() {
    std::vector<client::FramedPacket> packets;
    for (auto* slot : {&cursor_, &clipboard_, &frame_}) {
        if (*slot) packets.push_back(std::move(**slot));
        slot->reset();
    }
    return packets;
}

}  // namespace kestrim::tool::view
