#include "tool/view/tiled_jpeg.h"

#include <algorithm>

#include "core/jpeg_intervals.h"

namespace kestrim::tool::view {
namespace {

constexpr uint8_t kBaselineFrame = 0xC0, kHuffmanTables = 0xC4, kQuantTables = 0xDB, kRestartInterval = 0xDD;
constexpr uint8_t kStartOfScan = 0xDA, kFirstApp = 0xE0, kLastApp = 0xEF, kComment = 0xFE;

int ceilDiv(int a, int b) { return (a + b - 1) / b; }
int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// What the marker segments before the scan say.
struct Layout {
    size_t sizeOffset = 0;
    int width = 0, height = 0;
    int restartMcus = 0;
};

// Baseline, 8-bit, three components: the first sampled 2x2, the others 1x1.
bool readFrameHeader(const JpegSegment& segment, Layout& layout) {
    const std::span<const uint8_t> body = segment.body;
    if (body.size() != 15 || body[0] != 8 || body[5] != 3) return false;
    if (body[7] != 0x22 || body[10] != 0x11 || body[13] != 0x11) return false;
    layout.sizeOffset = segment.bodyOffset + 1;
    layout.height = be16(&body[1]);
    layout.width = be16(&body[3]);
    return layout.width > 0 && layout.height > 0;
}

// One scan of all three components, whole spectrum, no approximation.
bool readScanHeader(std::span<const uint8_t> body) {
    return body.size() == 10 && body[0] == 3 && body[7] == 0 && body[8] == 63 && body[9] == 0;
}

// The marker segments after the start of image, up to and with the scan
// header: one frame header of that form before it, a restart interval,
// tables, comments and application data, nothing else.
bool readHeaders(std::span<const uint8_t> jpeg, Layout& layout) {
    bool frameSeen = false;
    for (size_t at = 2;;) {
        const std::optional<JpegSegment> segment = jpegSegmentAt(jpeg, at);
        if (!segment) return false;
        switch (segment->code) {
        case kBaselineFrame:
            if (frameSeen || !readFrameHeader(*segment, layout)) return false;
            frameSeen = true;
            break;
        case kRestartInterval:
            if (segment->body.size() != 2) return false;
            layout.restartMcus = be16(&segment->body[0]);
            break;
        case kStartOfScan:
            return frameSeen && layout.restartMcus != 0 && readScanHeader(segment->body);
        case kQuantTables:
        case kHuffmanTables:
        case kComment: break;
        default:
            if (segment->code < kFirstApp || segment->code > kLastApp) return false;
        }
        at = segment->end();
    }
}

}  // namespace

std::optional<TiledJpeg> parseTiledJpeg(std::span<const uint8_t> jpeg) {
    // The headers first: a JPEG of another form is refused before its
    // entropy-coded data is read.
    Layout layout;
    if (!readHeaders(jpeg, layout)) return std::nullopt;
    const int mcusPerBand = ceilDiv(layout.width, TiledJpeg::kMcuColumns);
    if (mcusPerBand % layout.restartMcus != 0) return std::nullopt;
    std::optional<JpegIntervals> split = splitJpegIntervals(jpeg);
    if (!split) return std::nullopt;

    TiledJpeg frame;
    frame.headers = split->headers;
    frame.sizeOffset = layout.sizeOffset;
    frame.width = layout.width;
    frame.height = layout.height;
    frame.tileWidth = layout.restartMcus * TiledJpeg::kMcuColumns;
    frame.tilesPerBand = mcusPerBand / layout.restartMcus;
    frame.bands = ceilDiv(layout.height, TiledJpeg::kBandRows);
    frame.tiles = std::move(split->intervals);
    if (frame.tiles.size() != static_cast<size_t>(frame.bands) * static_cast<size_t>(frame.tilesPerBand))
        return std::nullopt;
    return frame;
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
    JpegIntervalWriter writer(out);
    for (int band = rect.firstBand; band < rect.endBand; ++band)
        for (int column = rect.firstColumn; column < rect.endColumn; ++column) writer.add(frame.tile(band, column));
    writer.finish();
}

}  // namespace kestrim::tool::view
