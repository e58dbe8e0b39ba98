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
// the fast DCT (TurboJPEG's default), and a restart marker after every band
// of 16 rows. It keeps the encoded
// bytes of every band of the last frame; a new frame encodes only the bands
// whose pixels changed (those the hint names, compared with a copy of the
// last pixels where one is kept) and joins them with the others' bytes into
// one complete baseline JPEG. A new size or quality, or a fresh hint, encodes
// every band.
//
// The copy of the last pixels is kept only from frames that came without
// changed rows (a screen without damage reports is compared band by band):
// where the rows are known, copying them costs more than the bands that
// did not really change would. A band a hint names is still compared where
// its copy is the last frame's.
//
// Threads: one call at a time.
class BandJpegEncoder final : public JpegEncoder {
public:
    static constexpr int kBandRows = 16;

    BandJpegEncoder();
    ~BandJpegEncoder() override;
    BandJpegEncoder(const BandJpegEncoder&) = delete;
    BandJpegEncoder& operator=(const BandJpegEncoder&) = delete;

    // Compares every band with the last frame where it can.
    std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) override;
    std::optional<std::span<const uint8_t>> encodeFrame(const ImageView& image, double quality,
                                                       const EncodeHint& hint) override;

    // How many bands the last call encoded.
    int bandsEncoded() const { return bandsEncoded_; }

private:
    struct Compressor;

    std::vector<bool> bandsToEncode(const ImageView& image, const EncodeHint& hint, bool startOver) const;
    bool sameAsKept(const ImageView& image, int band) const;
    bool encodeBands(const ImageView& image, int first, int end);
    void keepPixels(const ImageView& image, const std::vector<bool>& encode, bool keep);
    void forget();

    std::unique_ptr<Compressor> compressor_;
    int width_ = 0;
    int height_ = 0;
    int percent_ = 0;
    std::vector<uint8_t> headers_;              // of the last whole encode at this size and quality
    std::vector<std::vector<uint8_t>> bands_;   // the last frame's, in order
    std::vector<uint8_t> kept_;                 // the last frame's pixels, rows packed
    std::vector<bool> keptValid_;               // per band: its rows in kept_ are the last frame's
    std::vector<uint8_t> joined_;
    int bandsEncoded_ = 0;
};

}  // namespace kestrim
