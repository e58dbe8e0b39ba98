#include "core/jpeg_intervals.h"

#include <cstring>

namespace kestrim {
namespace {

constexpr uint8_t kMarker = 0xFF, kStuffed = 0x00;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0;

uint8_t restartCode(size_t place) { return static_cast<uint8_t>(kFirstRestart + place % 8); }

}  // namespace

std::optional<JpegSegment> jpegSegmentAt(std::span<const uint8_t> jpeg, size_t at) {
    if (at + 4 > jpeg.size() || jpeg[at] != kMarker) return std::nullopt;
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    return JpegSegment{jpeg[at + 1], at + 4, jpeg.subspan(at + 4, length - 2)};
}

std::optional<JpegIntervals> splitJpegIntervals(std::span<const uint8_t> jpeg) {
    if (jpeg.size() < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return std::nullopt;
    size_t at = 2;
    for (;;) {
        const std::optional<JpegSegment> segment = jpegSegmentAt(jpeg, at);
        if (!segment) return std::nullopt;
        at = segment->end();
        if (segment->code == kStartOfScan) break;
    }
    JpegIntervals split{jpeg.first(at), {}};
    // In entropy-coded data a 0xFF byte is followed by a stuffed 0x00; any
    // other byte after it makes a marker.
    size_t intervalStart = at;
    for (;;) {
        const auto* found = static_cast<const uint8_t*>(std::memchr(jpeg.data() + at, kMarker, jpeg.size() - at));
        if (!found) return std::nullopt;
        at = static_cast<size_t>(found - jpeg.data());
        if (at + 1 >= jpeg.size()) return std::nullopt;
        const uint8_t code = jpeg[at + 1];
        if (code == kStuffed) {
            at += 2;
            continue;
        }
        if (at == intervalStart) return std::nullopt;
        split.intervals.push_back(jpeg.subspan(intervalStart, at - intervalStart));
        if (code == kEndOfImage) return at + 2 == jpeg.size() ? std::optional(std::move(split)) : std::nullopt;
        if (code != restartCode(split.intervals.size() - 1)) return std::nullopt;
        at += 2;
        intervalStart = at;
    }
}

void JpegIntervalWriter::add(std::span<const uint8_t> interval) {
    if (written_ > 0) {
        out_.push_back(kMarker);
        out_.push_back(restartCode(written_ - 1));
    }
    out_.insert(out_.end(), interval.begin(), interval.end());
    ++written_;
}

void JpegIntervalWriter::finish() {
    out_.push_back(kMarker);
    out_.push_back(kEndOfImage);
}

}  // namespace kestrim
