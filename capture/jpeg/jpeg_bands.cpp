#include "capture/jpeg/jpeg_bands.h"

#include <algorithm>
#include <cstring>

namespace kestrim {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0, kLastRestart = 0xD7;

bool isRestart(uint8_t code) { return code >= kFirstRestart && code <= kLastRestart; }

}  // namespace

std::optional<JpegBands> splitJpegBands(std::span<const uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return std::nullopt;
    // Marker segments, each with a 16-bit length, up to and with the scan header.
    size_t at = 2;
    for (;;) {
        if (at + 4 > jpeg.size() || jpeg[at] != kMarker) return std::nullopt;
        const uint8_t code = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        at += 2 + length;
        if (at > jpeg.size()) return std::nullopt;
        if (code == kStartOfScan) break;
    }
    JpegBands split{jpeg.first(at), {}};
    // In entropy-coded data a 0xFF byte is followed by a stuffed 0x00, so
    // any other marker is a real one.
    size_t bandStart = at;
    for (size_t i = at; i + 1 < jpeg.size(); ++i) {
        const void* marker = std::memchr(jpeg.data() + i, kMarker, jpeg.size() - 1 - i);
        if (!marker) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(marker) - jpeg.data());
        if (jpeg[i + 1] == 0x00) continue;
        const uint8_t code = jpeg[i + 1];
        if (!isRestart(code) && code != kEndOfImage) return std::nullopt;
        split.bands.push_back(jpeg.subspan(bandStart, i - bandStart));
        if (code == kEndOfImage) return split;
        bandStart = i + 2;
        ++i;
    }
    return std::nullopt;
}

void joinJpegBands(std::span<const uint8_t> headers, const std::vector<std::vector<uint8_t>>& bands,
                   std::vector<uint8_t>& out) {
    size_t total = headers.size() + 2 * bands.size();
    for (const auto& band : bands) total += band.size();
    out.clear();
    out.reserve(total);
    out.insert(out.end(), headers.begin(), headers.end());
    for (size_t i = 0; i < bands.size(); ++i) {
        out.insert(out.end(), bands[i].begin(), bands[i].end());
        const bool last = i + 1 == bands.size();
        out.push_back(kMarker);
        out.push_back(last ? kEndOfImage : static_cast<uint8_t>(kFirstRestart + i % 8));
    }
}

}  // namespace kestrim
