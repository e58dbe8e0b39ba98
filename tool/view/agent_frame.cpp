#include "tool/view/agent_frame.h"

#include <span>
#include <utility>

namespace kestrim::tool::view {
namespace {

int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

}  // namespace

SharedFrame shareFrame(SharedBytes packet) {
    auto frame = std::make_shared<AgentFrame>();
    frame->packet = std::move(packet);
    const std::vector<uint8_t>& bytes = *frame->packet;
    if (bytes.size() <= AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes) return frame;
    auto tiles = parseTiledJpeg(std::span(bytes).subspan(AgentFrame::kFramingBytes + AgentFrame::kHeaderBytes));
    if (tiles && tiles->width == be16(frame->header() + 4) && tiles->height == be16(frame->header() + 6))
        frame->tiles = std::move(tiles);
    return frame;
}

}  // namespace kestrim::tool::view
