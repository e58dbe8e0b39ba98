#include "capture/jpeg/band_jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

#include "capture/jpeg/jpeg_bands.h"

namespace kestrim {
namespace {

int percentOf(double quality) {
    if (!(quality >= 0)) quality = 0;
    return std::clamp(static_cast<int>(std::lround(std::min(quality, 1.0) * 100)), 1, 100);
}

int bandCount(int height) { return (height + BandJpegEncoder::kBandRows - 1) / BandJpegEncoder::kBandRows; }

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

    // Rows `top` to `bottom` of `image` as one JPEG with a restart marker
    // after every row of MCUs. No object with a destructor is made after the
    // setjmp, so the jump out of libjpeg skips nothing.
    bool encode(const ImageView& image, int top, int bottom, int percent) {
        rows.resize(static_cast<size_t>(bottom - top));
        for (int y = top; y < bottom; ++y)
            rows[static_cast<size_t>(y - top)] = const_cast<JSAMPROW>(image.pixels + image.stride * static_cast<size_t>(y));
        if (setjmp(failed)) {
            jpeg_abort_compress(&info);
            return false;
        }
        info.image_width = static_cast<JDIMENSION>(image.width);
        info.image_height = static_cast<JDIMENSION>(bottom - top);
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, percent, TRUE);
        info.dct_method = JDCT_FASTEST;  // TurboJPEG's default, and its speed
        info.restart_in_rows = 1;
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
    bandsEncoded_ = 0;
    if (!image.pixels || image.width <= 0 || image.height <= 0) return std::nullopt;
    const int percent = percentOf(quality);
    const bool startOver = hint.fresh || image.width != width_ || image.height != height_ || percent != percent_ ||
                           headers_.empty();
    if (startOver) {
        forget();
        width_ = image.width;
        height_ = image.height;
        percent_ = percent;
        bands_.resize(static_cast<size_t>(bandCount(height_)));
        keptValid_.assign(bands_.size(), false);
    }
    const std::vector<bool> encode = bandsToEncode(image, hint, startOver);
    // Runs of neighbouring bands go through libjpeg together.
    const int count = static_cast<int>(bands_.size());
    for (int first = 0; first < count;) {
        if (!encode[static_cast<size_t>(first)]) {
            ++first;
            continue;
        }
        int end = first;
        while (end < count && encode[static_cast<size_t>(end)]) ++end;
        if (!encodeBands(image, first, end)) {
            forget();
            return std::nullopt;
        }
        bandsEncoded_ += end - first;
        first = end;
    }
    keepPixels(image, encode, !hint.changedRows);
    joinJpegBands(headers_, bands_, joined_);
    return std::span<const uint8_t>(joined_);
}

std::vector<bool> BandJpegEncoder::bandsToEncode(const ImageView& image, const EncodeHint& hint,
                                                 bool startOver) const {
    const size_t count = bands_.size();
    if (startOver) return std::vector<bool>(count, true);
    std::vector<bool> candidate(count, !hint.changedRows);
    if (hint.changedRows) {
        for (const RowSpan& rows : *hint.changedRows) {
            const int top = std::max(rows.top, 0), bottom = std::min(rows.bottom, height_);
            for (int band = top / kBandRows; band * kBandRows < bottom; ++band)
                candidate[static_cast<size_t>(band)] = true;
        }
    }
    std::vector<bool> encode(count, false);
    for (size_t band = 0; band < count; ++band)
        encode[band] = candidate[band] && !sameAsKept(image, static_cast<int>(band));
    return encode;
}

bool BandJpegEncoder::sameAsKept(const ImageView& image, int band) const {
    if (!keptValid_[static_cast<size_t>(band)]) return false;
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    const int top = band * kBandRows, bottom = std::min(top + kBandRows, height_);
    for (int y = top; y < bottom; ++y) {
        if (std::memcmp(kept_.data() + rowBytes * static_cast<size_t>(y),
                        image.pixels + image.stride * static_cast<size_t>(y), rowBytes) != 0)
            return false;
    }
    return true;
}

bool BandJpegEncoder::encodeBands(const ImageView& image, int first, int end) {
    const int top = first * kBandRows, bottom = std::min(end * kBandRows, height_);
    if (!compressor_->encode(image, top, bottom, percent_)) return false;
    const auto split = splitJpegBands(std::span<const uint8_t>(compressor_->out.data(), compressor_->outSize));
    if (!split || split->bands.size() != static_cast<size_t>(end - first)) return false;
    // The headers name the height of the image they were made with: only a
    // whole encode gives the frame's.
    if (first == 0 && end == static_cast<int>(bands_.size()))
        headers_.assign(split->headers.begin(), split->headers.end());
    for (int band = first; band < end; ++band) {
        const auto bytes = split->bands[static_cast<size_t>(band - first)];
        bands_[static_cast<size_t>(band)].assign(bytes.begin(), bytes.end());
    }
    return !headers_.empty();
}

void BandJpegEncoder::keepPixels(const ImageView& image, const std::vector<bool>& encode, bool keep) {
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    if (keep) kept_.resize(rowBytes * static_cast<size_t>(height_));
    for (size_t band = 0; band < bands_.size(); ++band) {
        if (!encode[band]) continue;
        keptValid_[band] = keep;
        if (!keep) continue;
        const int top = static_cast<int>(band) * kBandRows, bottom = std::min(top + kBandRows, height_);
        for (int y = top; y < bottom; ++y)
            std::memcpy(kept_.data() + rowBytes * static_cast<size_t>(y),
                        image.pixels + image.stride * static_cast<size_t>(y), rowBytes);
    }
}

void BandJpegEncoder::forget() {
    headers_.clear();
    keptValid_.assign(keptValid_.size(), false);
    width_ = height_ = percent_ = 0;
}

}  // namespace kestrim
