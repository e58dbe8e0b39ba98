// The viewer's frame patcher on two arbitrary frames in a row (the first two
// bytes, big-endian, say how long the first JPEG is): each goes whole or as a patch that
// reads only inside its frames, and a patch is never larger than its frame.
#include <cstdint>
#include <algorithm>
#include <span>
#include <vector>

#include "tool/view/frame_patcher.h"

using namespace kestrim::tool::view;

namespace {

// An agent video frame packet around `jpeg`, with the size its frame header names.
SharedFrame packet(std::span<const uint8_t> jpeg) {
    const auto tiles = parseTiledJpeg(jpeg);
    const int width = tiles ? tiles->width : 320, height = tiles ? tiles->height : 180;
    std::vector<uint8_t> bytes{0xAA, 0x55, 0, 0, 0, 0, 0x41, 0x50, 0x01, 0x00};
    for (const int value : {width, height, 1, 2, 0, 0, width, height}) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
    }
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    const kestrim::client::VideoFrame decoded{static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, 2, {}};
    return shareFrame(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::span<const uint8_t> input(data + 2, size - 2);
    const size_t split = std::min<size_t>(input.size(), static_cast<size_t>(data[0] << 8 | data[1]));
    FramePatcher patcher;
    for (const auto jpeg : {input.first(split), input.subspan(split)}) {
        const SharedFrame frame = packet(jpeg);
        const SharedBytes sent = patcher.next(frame);
        if (sent != frame->packet && (sent->size() >= frame->packet->size() || (*sent)[0] != FramePatcher::kPatchKind))
            __builtin_trap();
    }
    return 0;
}
