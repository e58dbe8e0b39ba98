#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/daemon_state.h"
#include "platform/desktop.h"

namespace kestrim {

// Video frames and cursor reports both begin with a header of this size.
inline constexpr size_t kBinaryHeaderBytes = 20;
using BinaryHeader = std::array<uint8_t, kBinaryHeaderBytes>;

// A position in the pixels of a frame.
struct FramePoint {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const FramePoint&) const = default;
};

// Writes `value`, clamped to 0..65535, high byte first at `offset`.
void putU16BE(std::span<uint8_t> bytes, size_t offset, int64_t value);

// The pointer mapped into a frame of width by height pixels showing the main
// display: in 0..width-1 and 0..height-1, a pointer off the display pinned to
// its nearest edge, an unreadable pointer taken as (0, 0).
//
// Threads: any; it asks the desktop afresh on every call.
FramePoint cursorInFrame(Desktop& desktop, int64_t width, int64_t height);
// The same for a pointer at `fraction` of the display's width and height.
FramePoint cursorInFrame(Point fraction, int64_t width, int64_t height);

// The header that precedes a frame's JPEG data; `answerNumber` is the
// numbered KEYFRAME the frame answers, 0 for none.
BinaryHeader videoFrameHeader(FrameSize frame, FramePoint cursor, uint16_t answerNumber);
// A whole cursor report: the pointer in frames of `output` size.
BinaryHeader cursorReportPayload(FrameSize output, FramePoint cursor);

}  // namespace kestrim
