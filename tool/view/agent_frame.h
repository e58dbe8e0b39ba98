#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/packet_decoder.h"
#include "tool/view/tiled_jpeg.h"

namespace kestrim::tool::view {

// One agent packet as it travels, shared by every tab it goes to.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// An agent video frame packet, taken apart once for all the tabs it goes to:
// 6 bytes of framing, a 20-byte frame header, the JPEG.
struct AgentFrame {
    static constexpr size_t kFramingBytes = 6, kHeaderBytes = 20;

    SharedBytes packet;
    int pointerX = 0;
    int pointerY = 0;
    // The JPEG in the tiled form, pointing into `packet`; nothing when it is
    // not in that form or not of the size the frame header names.
    std::optional<TiledJpeg> tiles;
};
using SharedFrame = std::shared_ptr<const AgentFrame>;

// `packet` with the frame header the client library decoded from it.
SharedFrame shareFrame(SharedBytes packet, const client::VideoFrame& header);

}  // namespace kestrim::tool::view
