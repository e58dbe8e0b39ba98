#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/jpeg_encoder.h"

namespace kestrim {

// JPEG through libjpeg-turbo that re-encodes only what changed: BGRX in,
// 4:2:0 chroma, quality the 0..1 value times 100, rounded, standard tables,
// the fast DCT (TurboJPEG's default).
//
// The image is cut into tiles: bands of 16 rows (one row of MCUs), each
// band cut across into tiles of a few MCUs, with a restart marker after
// every tile. A tile's bytes then depend only on its pixels, so the encoder
// keeps every tile's bytes of the last frame, encodes again only the tiles
// whose pixels changed, and joins all of them into one complete baseline
// JPEG. A tile is as many MCUs as the smallest divisor of a band's MCUs that
// is at least kTileMcus, so that tiles never straddle two bands; a band
// without such a divisor is one tile.
//
// Changed tiles are found by comparing with a copy of the last frame's
// pixels, only in the tiles the hint's areas touch (all without a hint). A new
// size or quality, or a fresh hint, encodes every tile. Otherwise one call
// to libjpeg encodes just the changed tiles, stacked one above the other.
//
// Threads: one call at a time.
class BandJpegEncoder final : public JpegEncoder {
public:
    static constexpr int kBandRows = 16;
    static constexpr int kMcuColumns = 16;
    static constexpr int kTileMcus = 4;
    // Whole tiles stacked into one libjpeg image, whose height is at most 65,500.
    static constexpr size_t kMostStackedTiles = 65500 / kBandRows;

    BandJpegEncoder();
    ~BandJpegEncoder() override;
    BandJpegEncoder(const BandJpegEncoder&) = delete;
    BandJpegEncoder& operator=(const BandJpegEncoder&) = delete;

    // Compares every band with the last frame.
    std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) override;
    std::optional<std::span<const uint8_t>> encodeFrame(const ImageView& image, double quality,
                                                       const EncodeHint& hint) override;

    // How many tiles the last call encoded, and how many make a frame.
    int tilesEncoded() const { return tilesEncoded_; }
    int tileCount() const { return bandCount_ * tilesPerBand_; }

private:
    struct Compressor;
    // Bands [firstBand, endBand) by tiles [firstTile, endTile).
    struct TileBlock {
        int firstBand, endBand, firstTile, endTile;
    };

    void startOver(const ImageView& image, int percent);
    std::vector<bool> takeChangedTiles(const ImageView& image, const EncodeHint& hint);
    void compareBand(const ImageView& image, int band, const std::vector<bool>& candidate,
                     std::vector<bool>& changed) const;
    void markDifferingTiles(const ImageView& image, int y, size_t bandStart, int first, int end,
                            std::vector<bool>& changed) const;
    bool rowMatchesKept(const ImageView& image, int y, int firstTile, int endTile) const;
    void keepChangedTiles(const ImageView& image, int band, const std::vector<bool>& changed);
    std::vector<TileBlock> blocksToEncode(const std::vector<bool>& changed) const;
    bool encodeChangedTiles(const ImageView& image, std::vector<bool>& changed, bool fresh);
    bool encodeBlock(const ImageView& image, const TileBlock& block);
    bool encodeStacked(const ImageView& image, std::vector<bool>& changed);
    bool encodeRows(int width, std::span<const size_t> tiles, bool whole);
    void forget();

    std::unique_ptr<Compressor> compressor_;
    int width_ = 0;
    int height_ = 0;
    int percent_ = 0;
    int bandCount_ = 0;
    int tileMcus_ = 0;
    int tilesPerBand_ = 0;
    std::vector<uint8_t> headers_;               // of the last whole encode at this size and quality
    std::vector<std::vector<uint8_t>> tiles_;    // the last frame's, band by band, left to right
    std::vector<uint8_t> kept_;                  // the last frame's pixels, rows packed
    std::vector<uint8_t> joined_;
    int tilesEncoded_ = 0;
};

}  // namespace kestrim
