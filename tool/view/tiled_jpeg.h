#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrim::tool::view {

// A frame's JPEG in the agent's tiled form, taken apart: a baseline JPEG,
// 8-bit, three components with 4:2:0 chroma (16x16 MCUs), one scan, and a
// restart interval that divides a row of MCUs, so that every interval is a
// tile of one 16-row band. DC prediction starts over at each restart, so a
// tile's entropy-coded bytes decode on their own and depend only on its
// pixels: two frames with the same headers differ exactly in the tiles whose
// bytes differ, and any rectangle of tiles is a JPEG of its own.
struct TiledJpeg {
    static constexpr int kBandRows = 16;
    static constexpr int kMcuColumns = 16;

    std::span<const uint8_t> headers;  // start of image to the end of the scan header
    size_t sizeOffset = 0;             // of the frame header's height and width, in `headers`
    int width = 0;
    int height = 0;
    int tileWidth = 0;                 // pixels; the last tile of a band may be narrower
    int tilesPerBand = 0;
    int bands = 0;
    // Each tile's entropy-coded bytes, band by band, left to right, without
    // the markers between them.
    std::vector<std::span<const uint8_t>> tiles;

    std::span<const uint8_t> tile(int band, int column) const {
        return tiles[static_cast<size_t>(band * tilesPerBand + column)];
    }
};

// Parses `jpeg` (pointing into it). Nothing when it is not exactly that form:
// another frame type, sampling or scan, no restart interval or one that
// straddles bands, restart markers out of sequence, a wrong number of tiles,
// anything after the end of image, or bytes cut short.
std::optional<TiledJpeg> parseTiledJpeg(std::span<const uint8_t> jpeg);

// Bands [firstBand, endBand) by tile columns [firstColumn, endColumn).
struct TileRect {
    int firstBand, endBand, firstColumn, endColumn;
};

// The rectangle's pixel position and size in the frame.
struct PixelRect {
    int left, top, width, height;
};
PixelRect pixelsOf(const TiledJpeg& frame, const TileRect& rect);

// Appends a standalone JPEG of `rect` to `out`: the frame's headers with the
// rectangle's size, its tiles with restart markers numbered from 0, and the
// end of image. It decodes to the frame's pixels in that rectangle, but for
// a decoder that smooths chroma across MCUs: there the rectangle's edge
// pixels may differ by a shade, since its neighbours are not in the image.
void appendTileJpeg(const TiledJpeg& frame, const TileRect& rect, std::vector<uint8_t>& out);

}  // namespace kestrim::tool::view
