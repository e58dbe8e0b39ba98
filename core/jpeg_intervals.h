#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrim {

// A baseline JPEG with restart markers, taken apart: its headers, and the
// entropy-coded bytes of each restart interval with the markers between them
// left out. DC prediction starts over at each restart, so with fixed tables
// an interval's bytes depend only on its pixels: intervals of different
// encodes with the same headers join into one standard JPEG.
struct JpegIntervals {
    std::span<const uint8_t> headers;  // from the start of image to the end of the scan header
    std::vector<std::span<const uint8_t>> intervals;
};

// Splits `jpeg` (pointing into it). Nothing unless it is exactly headers
// ending with a scan header, then non-empty intervals, each but the last
// followed by the next restart marker in sequence (RST0 to RST7, over and
// over), the last by the end of image, and nothing after that.
std::optional<JpegIntervals> splitJpegIntervals(std::span<const uint8_t> jpeg);

// One marker segment of a JPEG's headers: the marker's code and the bytes
// its length covers after the length itself.
struct JpegSegment {
    uint8_t code = 0;
    size_t bodyOffset = 0;  // where `body` starts in the JPEG
    std::span<const uint8_t> body;

    size_t end() const { return bodyOffset + body.size(); }
};

// The marker segment that starts at `at` in `jpeg`; nothing when there is
// none there or it runs past the end.
std::optional<JpegSegment> jpegSegmentAt(std::span<const uint8_t> jpeg, size_t at);

// Writes a JPEG's intervals after its headers, which the caller has put in
// `out`: restart markers numbered by place between them, and the end of
// image after the last. The inverse of the split.
class JpegIntervalWriter {
public:
    explicit JpegIntervalWriter(std::vector<uint8_t>& out) : out_(out) {}

    void add(std::span<const uint8_t> interval);
    void finish();

private:
    std::vector<uint8_t>& out_;
    size_t written_ = 0;
};

}  // namespace kestrim
