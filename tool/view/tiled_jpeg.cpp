#include "tool/view/tiled_jpeg.h"

#include <algorithm>
#include <cstring>

namespace kestrim::tool::view {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr uint8_t kBaselineFrame = 0xC0, kHuffmanTables = 0xC4, kQuantTables = 0xDB, kRestartInterval = 0xDD;
constexpr uint8_t kFirstApp = 0xE0, kLastApp = 0xEF, kComment = 0xFE;
constexpr uint8_t kFirstRestart = 0xD0;

int ceilDiv(int a, int b) { return (a + b - 1) / b; }
int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// What the marker segments before the scan say.
struct Layout {
    size_t sizeOffset = 0;
    int width = 0, height = 0;
    int restartMcus = 0;
};

// Baseline, 8-bit, three components: the first sampled 2x2, the others 1x1.
bool readFrameHeader(std::span<const uint8_t> body, size_t bodyOffset, Layout& layout) {
    if (body.size() != 15 || body[0] != 8 || body[5] != 3) return false;
    if (body[7] != 0x22 || body[10] != 0x11 || body[13] != 0x11) return false;
    layout.sizeOffset = bodyOffset + 1;
    layout.height = be16(&body[1]);
    layout.width = be16(&body[3]);
    return layout.width > 0 && layout.height > 0;
}

// One scan of all three components, whole spectrum, no approximation.
bool readScanHeader(std::span<const uint8_t> body) {
    return body.size() == 10 && body[0] == 3 && body[7] == 0 && body[8] == 63 && body[9] == 0;
}

// The marker segments from the start of image to the end of the scan header;
// returns where the entropy-coded data starts, or 0.
size_t readHeaders(std::span<const uint8_t> jpeg, Layout& layout) {
    if (jpeg.size() < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return 0;
    bool frameSeen = false;
    for (size_t at = 2;;) {
        if (at + 4 > jpeg.size() || jpeg[at] != kMarker) return 0;
        const uint8_t code = jpeg[at + 1];
        const size_t length = static_cast<size_t>(be16(&jpeg[at + 2]));
        if (length < 2 || at + 2 + length > jpeg.size()) return 0;
        const std::span<const uint8_t> body = jpeg.subspan(at + 4, length - 2);
        switch (code) {
        case kBaselineFrame:
            if (frameSeen || !readFrameHeader(body, at + 4, layout)) return 0;
            frameSeen = true;
            break;
        case kRestartInterval:
            if (body.size() != 2) return 0;
            layout.restartMcus = be16(&body[0]);
            break;
        case kStartOfScan:
            if (!frameSeen || layout.restartMcus == 0 || !readScanHeader(body)) return 0;
            return at + 2 + length;
        case kQuantTables:
        case kHuffmanTables:
        case kComment: break;
        default:
            if (code < kFirstApp || code > kLastApp) return 0;
        }
        at += 2 + length;
    }
}

}  // namespace

std::optional<TiledJpeg> parseTiledJpeg(std::span<const uint8_t> jpeg) {
    Layout layout;
    const size_t scanStart = readHeaders(jpeg, layout);
    if (scanStart == 0) return std::nullopt;
    const int mcusPerBand = ceilDiv(layout.width, TiledJpeg::kMcuColumns);
    if (mcusPerBand % layout.restartMcus != 0) return std::nullopt;

    TiledJpeg frame;
    frame.headers = jpeg.first(scanStart);
    frame.sizeOffset = layout.sizeOffset;
    frame.width = layout.width;
    frame.height = layout.height;
    frame.tileWidth = layout.restartMcus * TiledJpeg::kMcuColumns;
    frame.tilesPerBand = mcusPerBand / layout.restartMcus;
    frame.bands = ceilDiv(layout.height, TiledJpeg::kBandRows);
    const size_t expected = static_cast<size_t>(frame.bands) * static_cast<size_t>(frame.tilesPerBand);
    frame.tiles.reserve(expected);

    // In entropy-coded data a 0xFF byte is followed by a stuffed 0x00; any
    // other byte after it makes a marker, which must be the next restart in
    // sequence or, after the last tile, the end of image at the very end.
    size_t tileStart = scanStart;
    for (size_t at = scanStart;;) {
        const auto* found = static_cast<const uint8_t*>(std::memchr(jpeg.data() + at, kMarker, jpeg.size() - at));
        if (!found) return std::nullopt;
        at = static_cast<size_t>(found - jpeg.data());
        if (at + 1 >= jpeg.size()) return std::nullopt;
        const uint8_t code = jpeg[at + 1];
        if (code == 0x00) {
            at += 2;
            continue;
        }
        if (at == tileStart || frame.tiles.size() == expected) return std::nullopt;
        frame.tiles.push_back(jpeg.subspan(tileStart, at - tileStart));
        if (frame.tiles.size() == expected)
            return code == kEndOfImage && at + 2 == jpeg.size() ? std::optional(std::move(frame)) : std::nullopt;
        if (code != kFirstRestart + static_cast<int>((frame.tiles.size() - 1) % 8)) return std::nullopt;
        at += 2;
        tileStart = at;
    }
}

PixelRect pixelsOf(const TiledJpeg& frame, const TileRect& rect) {
    const int left = rect.firstColumn * frame.tileWidth, top = rect.firstBand * TiledJpeg::kBandRows;
    const int right = std::min(rect.endColumn * frame.tileWidth, frame.width);
    const int bottom = std::min(rect.endBand * TiledJpeg::kBandRows, frame.height);
    return {left, top, right - left, bottom - top};
}

void appendTileJpeg(const TiledJpeg& frame, const TileRect& rect, std::vector<uint8_t>& out) {
    const PixelRect pixels = pixelsOf(frame, rect);
    const size_t start = out.size();
    out.insert(out.end(), frame.headers.begin(), frame.headers.end());
    uint8_t* size = out.data() + start + frame.sizeOffset;
    size[0] = static_cast<uint8_t>(pixels.height >> 8);
    size[1] = static_cast<uint8_t>(pixels.height);
    size[2] = static_cast<uint8_t>(pixels.width >> 8);
    size[3] = static_cast<uint8_t>(pixels.width);
    int written = 0;
    for (int band = rect.firstBand; band < rect.endBand; ++band)
        for (int column = rect.firstColumn; column < rect.endColumn; ++column) {
            if (written > 0) {
                out.push_back(kMarker);
                out.push_back(static_cast<uint8_t>(kFirstRestart + (written - 1) % 8));
            }
            const std::span<const uint8_t> bytes = frame.tile(band, column);
            out.insert(out.end(), bytes.begin(), bytes.end());
            ++written;
        }
    out.push_back(kMarker);
    out.push_back(kEndOfImage);
}

}  // namespace kestrim::tool::view
