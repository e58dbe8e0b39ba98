#include "tool/view/agent_frame.h"

#include <span>
#include <utility>

namespace kestrim::tool::view {

SharedFrame shareFrame(SharedBytes packet, const client::VideoFrame& header) {
    auto frame = std::make_shared<AgentFrame>();
    frame->packet = std::move(packet);
    frame->pointerX = header.cursorX;
    frame->pointerY = header.cursorY;
    const std::vector<uint8_t>& bytes = *frame->packet;
    if (bytes.size() <= AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes) return frame;
    auto tiles = parseTiledJpeg(std::span(bytes).subspan(AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes));
    if (tiles && tiles->width == header.width && tiles->height == header.height) frame->tiles = std::move(tiles);
    return frame;
}

}  // namespace kestrim::tool::view
