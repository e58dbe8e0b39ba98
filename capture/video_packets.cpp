#include "capture/video_packets.h"

#include <algorithm>
#include <cmath>

#include "input/pointer_location.h"

namespace kestrim {
namespace {

constexpr uint8_t kVideoFrameKind = 0x01;
constexpr uint8_t kCursorReportKind = 0x03;

// Below 0 becomes 0; anything not below 1 (NaN included) becomes 1.
double unitClamp(double v) {
    if (v < 0) return 0;
    if (!(v < 1)) return 1;
    return v;
}

BinaryHeader binaryHeader(uint8_t kind, FrameSize size, FramePoint cursor) {
    BinaryHeader header{0x41, 0x50, kind, 0x00};
    putU16BE(header, 4, size.width);
    putU16BE(header, 6, size.height);
    putU16BE(header, 8, std::clamp<int64_t>(cursor.x, 0, std::max<int64_t>(size.width, 0)));
    putU16BE(header, 10, std::clamp<int64_t>(cursor.y, 0, std::max<int64_t>(size.height, 0)));
    return header;
}

}  // namespace

void putU16BE(std::span<uint8_t> bytes, size_t offset, int64_t value) {
    const auto v = static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
    bytes[offset] = static_cast<uint8_t>(v >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(v & 0xFF);
}

FramePoint cursorInFrame(Desktop& desktop, int64_t width, int64_t height) {
    const Rect display = desktop.mainDisplayBounds();
    const double dw = std::max(display.width, 1.0);
    const double dh = std::max(display.height, 1.0);
    const Point pointer = currentPointerLocation(desktop);
    return cursorInFrame(Point{(pointer.x - display.x) / dw, (pointer.y - display.y) / dh}, width, height);
}

FramePoint cursorInFrame(Point fraction, int64_t width, int64_t height) {
    return FramePoint{static_cast<int64_t>(std::round(static_cast<double>(width - 1) * unitClamp(fraction.x))),
                      static_cast<int64_t>(std::round(static_cast<double>(height - 1) * unitClamp(fraction.y)))};
}

BinaryHeader videoFrameHeader(FrameSize frame, FramePoint cursor, uint16_t answerNumber) {
    BinaryHeader header = binaryHeader(kVideoFrameKind, frame, cursor);
    putU16BE(header, 12, answerNumber);
    putU16BE(header, 16, frame.width);
    putU16BE(header, 18, frame.height);
    return header;
}

BinaryHeader cursorReportPayload(FrameSize output, FramePoint cursor) {
    return binaryHeader(kCursorReportKind, output, cursor);
}

}  // namespace kestrim
