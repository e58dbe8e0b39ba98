#include "tool/view/agent_frame.h"

#include <span>
#include <utility>

namespace kestrim::tool::view {

int AgentFrame::headerField(size_t offset) const {
    const uint8_t* field = packet->data() + kFramingBytes + offset;
    return field[0] << 8 | field[1];
}

SharedFrame shareFrame(SharedBytes packet) {
    auto frame = std::make_shared<AgentFrame>();
    frame->packet = std::move(packet);
    const std::vector<uint8_t>& bytes = *frame->packet;
    if (bytes.size() <= AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes) return frame;
    auto tiles = parseTiledJpeg(std::span(bytes).subspan(AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes));
    if (tiles && tiles->width == frame->width() && tiles->height == frame->height())
        frame->tiles = std::move(tiles);
    return frame;
}

}  // namespace kestrim::tool::view
