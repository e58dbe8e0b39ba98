#pragma once

#include "tool/view/agent_frame.h"

namespace kestrim::tool::view {

// What one tab is sent for each agent frame: the frame unchanged, or a patch
// of the tiles that changed since the frame the tab was last sent. A patch
// is one binary message of the server's own, all numbers big-endian:
//   0: 0x50 ('P'), 1: 0
//   2, 4: frame width and height; 6, 8: pointer x and y; 10: rectangle count
//   then each rectangle: x, y, width, height, repeat (16 bits each), a
//   32-bit length and that many bytes of a standalone JPEG: with repeat 0,
//   of the rectangle's pixels; with repeat 1, of its top-left tile, whose
//   pixels every tile of the rectangle has (a flat area), to be drawn again
//   and again across it from its top-left corner, cut at its edges.
// Agent packets start with 0xAA, so the page tells them apart by the first byte.
//
// The frame goes unchanged to a tab that has had no frame yet, when it or
// the last one is not in the agent's tiled form, when their headers differ
// (size, tables, interval), and when the patch would not be smaller (all of
// the screen changed, unless all alike).
//
// Threads: the tab's session only.
class FramePatcher {
public:
    static constexpr uint8_t kPatchKind = 0x50;

    // The message for `frame`, which becomes what the tab was last sent.
    SharedBytes next(SharedFrame frame);

private:
    SharedFrame last_;
};

}  // namespace kestrim::tool::view
