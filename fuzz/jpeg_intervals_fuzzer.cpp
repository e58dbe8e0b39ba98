// A JPEG's restart intervals: whatever splits joins back to the same bytes,
// so the split loses nothing and the join writes the markers the split read.
#include <cstdint>
#include <span>
#include <vector>

#include "core/jpeg_intervals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> jpeg(data, size);
    const auto split = kestrim::splitJpegIntervals(jpeg);
    if (!split) return 0;
    if (split->headers.data() != data || split->intervals.empty()) __builtin_trap();
    std::vector<uint8_t> joined(split->headers.begin(), split->headers.end());
    kestrim::JpegIntervalWriter writer(joined);
    for (const auto interval : split->intervals) writer.add(interval);
    writer.finish();
    if (joined != std::vector<uint8_t>(jpeg.begin(), jpeg.end())) __builtin_trap();
    return 0;
}
