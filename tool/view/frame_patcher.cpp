#include "tool/view/frame_patcher.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace kestrim::tool::view {
namespace {

void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put32At(std::vector<uint8_t>& out, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Each band's changed tiles, from its first to its last (one image decodes
// faster than several, and the unchanged tiles between cost few bytes), with
// neighbouring bands of the same span in one rectangle.
std::vector<TileRect> changedRects(const TiledJpeg& before, const TiledJpeg& now) {
    std::vector<TileRect> rects;
    for (int band = 0; band < now.bands; ++band) {
        int first = now.tilesPerBand, end = 0;
        for (int column = 0; column < now.tilesPerBand; ++column)
            if (!sameBytes(before.tile(band, column), now.tile(band, column))) {
                first = std::min(first, column);
                end = column + 1;
            }
        if (end == 0) continue;
        if (!rects.empty() && rects.back().endBand == band && rects.back().firstColumn == first &&
            rects.back().endColumn == end)
            rects.back().endBand = band + 1;
        else
            rects.push_back({band, band + 1, first, end});
    }
    return rects;
}

// Whether every tile of the rectangle has the first one's bytes, and so its
// pixels: a flat area, which travels as that one tile.
bool allLikeTheFirst(const TiledJpeg& frame, const TileRect& rect) {
    const std::span<const uint8_t> first = frame.tile(rect.firstBand, rect.firstColumn);
    for (int band = rect.firstBand; band < rect.endBand; ++band)
        for (int column = rect.firstColumn; column < rect.endColumn; ++column)
            if (!sameBytes(frame.tile(band, column), first)) return false;
    return true;
}

// The patch of `rects` of `frame`; empty once it is no smaller than `limit` bytes.
std::vector<uint8_t> buildPatch(const AgentFrame& frame, const std::vector<TileRect>& rects, size_t limit) {
    const TiledJpeg& now = *frame.tiles;
    std::vector<uint8_t> patch;
    patch.reserve(limit);
    patch.push_back(FramePatcher::kPatchKind);
    patch.push_back(0);
    put16(patch, now.width);
    put16(patch, now.height);
    put16(patch, frame.pointerX);
    put16(patch, frame.pointerY);
    put16(patch, static_cast<int>(rects.size()));
    for (const TileRect& rect : rects) {
        const PixelRect pixels = pixelsOf(now, rect);
        const bool repeated = allLikeTheFirst(now, rect);
        for (const int value : {pixels.left, pixels.top, pixels.width, pixels.height, repeated ? 1 : 0})
            put16(patch, value);
        const size_t lengthAt = patch.size();
        patch.resize(patch.size() + 4);
        const TileRect firstTile{rect.firstBand, rect.firstBand + 1, rect.firstColumn, rect.firstColumn + 1};
        appendTileJpeg(now, repeated ? firstTile : rect, patch);
        put32At(patch, lengthAt, patch.size() - lengthAt - 4);
        if (patch.size() >= limit) return {};
    }
    return patch;
}

}  // namespace

SharedBytes FramePatcher::next(SharedFrame frame) {
    const SharedFrame before = std::exchange(last_, frame);
    if (!frame->tiles || !before || !before->tiles || !sameBytes(before->tiles->headers, frame->tiles->headers))
        return frame->packet;
    std::vector<uint8_t> patch =
        buildPatch(*frame, changedRects(*before->tiles, *frame->tiles), frame->packet->size());
    if (patch.empty()) return frame->packet;
    return std::make_shared<const std::vector<uint8_t>>(std::move(patch));
}

}  // namespace kestrim::tool::view
