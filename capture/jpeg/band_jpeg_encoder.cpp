#include "capture/jpeg/band_jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

#include "core/jpeg_intervals.h"

namespace kestrim {
namespace {

int percentOf(double quality) {
    if (!(quality >= 0)) quality = 0;
    return std::clamp(static_cast<int>(std::lround(std::min(quality, 1.0) * 100)), 1, 100);
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Calls `each(first, end)` for every longest run [first, end) of the `count`
// tiles of a band for which `inRun` holds, left to right.
template <typename InRun, typename Each>
void forEachRun(int count, const InRun& inRun, const Each& each) {
    for (int tile = 0; tile < count; ++tile) {
        if (!inRun(tile)) continue;
        const int first = tile;
        while (tile + 1 < count && inRun(tile + 1)) ++tile;
        each(first, tile + 1);
    }
}

// libjpeg reads rows through pointers to non-const samples, and only reads.
JSAMPROW rowAt(const ImageView& image, int y, int x) {
    return const_cast<JSAMPROW>(image.pixels + image.stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 4);
}

// MCUs per tile for a band `mcus` wide: the smallest divisor of `mcus` that
// is at least BandJpegEncoder::kTileMcus, or the whole band.
int tileMcusFor(int mcus) {
    for (int tile = BandJpegEncoder::kTileMcus; tile < mcus; ++tile)
        if (mcus % tile == 0) return tile;
    return mcus;
}

}  // namespace

// libjpeg's compressor, writing into a growing vector; its errors jump back
// into encode() instead of ending the process.
struct BandJpegEncoder::Compressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failed{};
    std::vector<uint8_t> out;
    size_t outSize = 0;
    std::vector<JSAMPROW> rows;
    int settingsPercent = 0;  // the quality the settings were made for; 0 before any

    Compressor() {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr common) {
            std::longjmp(reinterpret_cast<Compressor*>(common->client_data)->failed, 1);
        };
        errors.output_message = [](j_common_ptr) {};
        jpeg_create_compress(&info);
        info.client_data = this;
        destination.init_destination = [](j_compress_ptr c) { self(c).reset(); };
        destination.empty_output_buffer = [](j_compress_ptr c) -> boolean { return self(c).grow(); };
        destination.term_destination = [](j_compress_ptr c) {
            Compressor& s = self(c);
            s.outSize = s.out.size() - s.destination.free_in_buffer;
        };
        info.dest = &destination;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }

    static Compressor& self(j_compress_ptr c) { return *static_cast<Compressor*>(c->client_data); }
    void reset() {
        if (out.size() < 65536) out.resize(65536);
        destination.next_output_byte = out.data();
        destination.free_in_buffer = out.size();
    }
    // Called when the buffer is full, which libjpeg takes to mean all of it.
    boolean grow() {
        const size_t used = out.size();
        out.resize(used * 2);
        destination.next_output_byte = out.data() + used;
        destination.free_in_buffer = out.size() - used;
        return TRUE;
    }

    // `rows`, as the caller set them, each `width` pixels, as one JPEG with
    // a restart marker after every `restartMcus` MCUs. No object with a
    // destructor is made after the setjmp, so the jump out of libjpeg skips
    // nothing.
    bool encode(int width, int percent, int restartMcus) {
        if (setjmp(failed)) {
            jpeg_abort_compress(&info);
            settingsPercent = 0;
            return false;
        }
        if (percent != settingsPercent) {
            // The tables and settings last from one image to the next: a frame
            // of many blocks makes them once.
            info.input_components = 4;
            info.in_color_space = JCS_EXT_BGRX;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, percent, TRUE);
            info.dct_method = JDCT_FASTEST;  // TurboJPEG's default, and its speed
            settingsPercent = percent;
        }
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(rows.size());
        info.restart_interval = static_cast<unsigned int>(restartMcus);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
            jpeg_write_scanlines(&info, rows.data() + info.next_scanline, info.image_height - info.next_scanline);
        jpeg_finish_compress(&info);
        return true;
    }
};

BandJpegEncoder::BandJpegEncoder() : compressor_(std::make_unique<Compressor>()) {}
BandJpegEncoder::~BandJpegEncoder() = default;

std::optional<std::span<const uint8_t>> BandJpegEncoder::encodeJpeg(const ImageView& image, double quality) {
    return encodeFrame(image, quality, EncodeHint{});
}

std::optional<std::span<const uint8_t>> BandJpegEncoder::encodeFrame(const ImageView& image, double quality,
                                                                    const EncodeHint& hint) {
    tilesEncoded_ = 0;
    if (!image.pixels || image.width <= 0 || image.height <= 0) return std::nullopt;
    const int percent = percentOf(quality);
    const bool fresh = hint.fresh || image.width != width_ || image.height != height_ || percent != percent_ ||
                       headers_.empty();
    if (fresh) startOver(image, percent);
    std::vector<bool> changed = fresh ? std::vector<bool>(tiles_.size(), true) : takeChangedTiles(image, hint);
    if (!encodeChangedTiles(image, changed, fresh)) {
        forget();
        return std::nullopt;
    }
    joined_.assign(headers_.begin(), headers_.end());
    JpegIntervalWriter writer(joined_);
    for (const std::vector<uint8_t>& tile : tiles_) writer.add(tile);
    writer.finish();
    return std::span<const uint8_t>(joined_);
}

void BandJpegEncoder::startOver(const ImageView& image, int percent) {
    forget();
    width_ = image.width;
    height_ = image.height;
    percent_ = percent;
    bandCount_ = ceilDiv(height_, kBandRows);
    const int mcus = ceilDiv(width_, kMcuColumns);
    tileMcus_ = tileMcusFor(mcus);
    tilesPerBand_ = mcus / tileMcus_;
    tiles_.resize(static_cast<size_t>(bandCount_ * tilesPerBand_));
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    kept_.resize(rowBytes * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
        std::memcpy(kept_.data() + rowBytes * static_cast<size_t>(y), image.pixels + image.stride * static_cast<size_t>(y),
                    rowBytes);
}

// The tiles whose pixels differ from the kept copy, among those the hint's
// areas touch; the copy takes their new pixels.
std::vector<bool> BandJpegEncoder::takeChangedTiles(const ImageView& image, const EncodeHint& hint) {
    std::vector<bool> candidate(tiles_.size(), !hint.changedRows);
    if (hint.changedRows) {
        const int tileWidth = tileMcus_ * kMcuColumns;
        for (const RowSpan& area : *hint.changedRows) {
            const int top = std::max(area.top, 0), bottom = std::min(area.bottom, height_);
            const int left = std::max(area.left, 0), right = std::min(area.right, width_);
            if (left >= right) continue;
            for (int band = top / kBandRows; band * kBandRows < bottom; ++band)
                for (int tile = left / tileWidth; tile * tileWidth < right; ++tile)
                    candidate[static_cast<size_t>(band * tilesPerBand_ + tile)] = true;
        }
    }
    std::vector<bool> changed(tiles_.size(), false);
    for (int band = 0; band < bandCount_; ++band) {
        // Most bands of a frame where little changed have no candidate, and
        // walking their rows for nothing would cost more than the check.
        const auto first = candidate.begin() + band * tilesPerBand_;
        if (std::find(first, first + tilesPerBand_, true) == first + tilesPerBand_) continue;
        compareBand(image, band, candidate, changed);
        keepChangedTiles(image, band, changed);
    }
    return changed;
}

// Row by row, each run of candidate tiles not yet known to differ is compared
// in one call and halved only where it differs: an unchanged stretch of a
// band costs one comparison a row, however many tiles it covers.
void BandJpegEncoder::compareBand(const ImageView& image, int band, const std::vector<bool>& candidate,
                                  std::vector<bool>& changed) const {
    const size_t bandStart = static_cast<size_t>(band * tilesPerBand_);
    const auto open = [&](int tile) { return candidate[bandStart + tile] && !changed[bandStart + tile]; };
    const int top = band * kBandRows, bottom = std::min(top + kBandRows, height_);
    for (int y = top; y < bottom; ++y)
        forEachRun(tilesPerBand_, open, [&](int first, int end) {
            if (!rowMatchesKept(image, y, first, end)) markDifferingTiles(image, y, bandStart, first, end, changed);
        });
}

// Marks the tiles of [first, end) whose row `y` differs from the kept copy's,
// the row of the whole span being known to differ.
void BandJpegEncoder::markDifferingTiles(const ImageView& image, int y, size_t bandStart, int first, int end,
                                         std::vector<bool>& changed) const {
    if (end - first == 1) {
        changed[bandStart + first] = true;
        return;
    }
    const int middle = first + (end - first) / 2;
    const bool leftDiffers = !rowMatchesKept(image, y, first, middle);
    if (leftDiffers) markDifferingTiles(image, y, bandStart, first, middle, changed);
    // Where the left half matches, the difference is in the right one.
    if (!leftDiffers || !rowMatchesKept(image, y, middle, end)) markDifferingTiles(image, y, bandStart, middle, end, changed);
}

bool BandJpegEncoder::rowMatchesKept(const ImageView& image, int y, int firstTile, int endTile) const {
    const int tileWidth = tileMcus_ * kMcuColumns;
    const size_t left = static_cast<size_t>(firstTile * tileWidth) * 4;
    const size_t right = static_cast<size_t>(std::min(endTile * tileWidth, width_)) * 4;
    return std::memcmp(kept_.data() + static_cast<size_t>(width_) * 4 * static_cast<size_t>(y) + left,
                       image.pixels + image.stride * static_cast<size_t>(y) + left, right - left) == 0;
}

// The kept copy takes the new pixels of the band's changed tiles, a run of
// neighbouring tiles a row at a time.
void BandJpegEncoder::keepChangedTiles(const ImageView& image, int band, const std::vector<bool>& changed) {
    const size_t bandStart = static_cast<size_t>(band * tilesPerBand_);
    const int tileWidth = tileMcus_ * kMcuColumns;
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    const int top = band * kBandRows, bottom = std::min(top + kBandRows, height_);
    forEachRun(tilesPerBand_, [&](int tile) { return changed[bandStart + tile]; }, [&](int first, int end) {
        const size_t left = static_cast<size_t>(first * tileWidth) * 4;
        const size_t bytes = static_cast<size_t>(std::min(end * tileWidth, width_)) * 4 - left;
        for (int y = top; y < bottom; ++y)
            std::memcpy(kept_.data() + rowBytes * static_cast<size_t>(y) + left,
                        image.pixels + image.stride * static_cast<size_t>(y) + left, bytes);
    });
}

// Each band's changed tiles, from its first to its last (libjpeg is called
// once for a stretch, and the unchanged tiles inside it cost less than a
// call more), with neighbouring bands of the same stretch in one block.
std::vector<BandJpegEncoder::TileBlock> BandJpegEncoder::blocksToEncode(const std::vector<bool>& changed) const {
    std::vector<TileBlock> blocks;
    for (int band = 0; band < bandCount_; ++band) {
        const auto row = changed.begin() + band * tilesPerBand_;
        const auto first = std::find(row, row + tilesPerBand_, true);
        if (first == row + tilesPerBand_) continue;
        const auto last = std::find(std::make_reverse_iterator(row + tilesPerBand_), std::make_reverse_iterator(row),
                                    true);
        const TileBlock block{band, band + 1, static_cast<int>(first - row), static_cast<int>(last.base() - row)};
        if (!blocks.empty() && blocks.back().endBand == band && blocks.back().firstTile == block.firstTile &&
            blocks.back().endTile == block.endTile)
            blocks.back().endBand = block.endBand;
        else
            blocks.push_back(block);
    }
    return blocks;
}

// A fresh frame is one whole encode, which gives the headers too; otherwise
// the whole tiles go stacked, and those at the edges in blocks.
bool BandJpegEncoder::encodeChangedTiles(const ImageView& image, std::vector<bool>& changed, bool fresh) {
    if (!fresh && !encodeStacked(image, changed)) return false;
    for (const TileBlock& block : blocksToEncode(changed))
        if (!encodeBlock(image, block)) return false;
    return true;
}

bool BandJpegEncoder::encodeBlock(const ImageView& image, const TileBlock& block) {
    const int tileWidth = tileMcus_ * kMcuColumns;
    const int left = block.firstTile * tileWidth, right = std::min(block.endTile * tileWidth, width_);
    const int top = block.firstBand * kBandRows, bottom = std::min(block.endBand * kBandRows, height_);
    std::vector<JSAMPROW>& rows = compressor_->rows;
    rows.clear();
    for (int y = top; y < bottom; ++y) rows.push_back(rowAt(image, y, left));
    std::vector<size_t> tiles;
    for (int band = block.firstBand; band < block.endBand; ++band)
        for (int tile = block.firstTile; tile < block.endTile; ++tile)
            tiles.push_back(static_cast<size_t>(band * tilesPerBand_ + tile));
    // The headers name the size of the image they were made with: only a
    // whole encode gives the frame's.
    return encodeRows(right - left, tiles, left == 0 && top == 0 && right == width_ && bottom == height_);
}

// The changed tiles that are whole (neither cut by the right edge nor in a
// short last band, where libjpeg pads from the image's edge) go to libjpeg
// stacked into an image one tile wide, as many to a call as libjpeg's
// tallest image holds: each tile's rows are the image's own, and each tile
// is one restart interval. Taken out of `changed`; false when libjpeg failed.
bool BandJpegEncoder::encodeStacked(const ImageView& image, std::vector<bool>& changed) {
    const int tileWidth = tileMcus_ * kMcuColumns;
    const int wholeBands = height_ / kBandRows, wholeTiles = width_ / tileWidth;
    std::vector<size_t> tiles;
    for (int band = 0; band < wholeBands; ++band)
        for (int tile = 0; tile < wholeTiles; ++tile) {
            const size_t index = static_cast<size_t>(band * tilesPerBand_ + tile);
            if (changed[index]) tiles.push_back(index);
            changed[index] = false;
        }
    for (size_t start = 0; start < tiles.size(); start += kMostStackedTiles) {
        const auto stack = std::span<const size_t>(tiles).subspan(start, std::min(kMostStackedTiles, tiles.size() - start));
        std::vector<JSAMPROW>& rows = compressor_->rows;
        rows.clear();
        for (const size_t index : stack) {
            const int band = static_cast<int>(index) / tilesPerBand_;
            const int left = static_cast<int>(index) % tilesPerBand_ * tileWidth;
            for (int y = band * kBandRows; y < (band + 1) * kBandRows; ++y) rows.push_back(rowAt(image, y, left));
        }
        if (!encodeRows(tileWidth, stack, false)) return false;
    }
    return true;
}

// Encodes the compressor's rows, `width` pixels wide, and keeps its restart
// intervals, in order, as the bytes of `tiles`; its headers too when it is
// the `whole` frame.
bool BandJpegEncoder::encodeRows(int width, std::span<const size_t> tiles, bool whole) {
    if (!compressor_->encode(width, percent_, tileMcus_)) return false;
    tilesEncoded_ += static_cast<int>(tiles.size());
    const auto split = splitJpegIntervals(std::span<const uint8_t>(compressor_->out.data(), compressor_->outSize));
    if (!split || split->intervals.size() != tiles.size()) return false;
    if (whole) headers_.assign(split->headers.begin(), split->headers.end());
    for (size_t i = 0; i < tiles.size(); ++i) tiles_[tiles[i]].assign(split->intervals[i].begin(), split->intervals[i].end());
    return !headers_.empty();
}

void BandJpegEncoder::forget() {
    headers_.clear();
    width_ = height_ = percent_ = 0;
}

}  // namespace kestrim
