#include "tool/mcp/jpeg_image.h"

#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace kestrim::tool::mcp {
namespace {

struct TurboHandle {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, TurboHandle>;

constexpr int kBytesPerPixel = 4;

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

std::optional<Pixels> decode(std::span<const uint8_t> jpeg) {
    const Handle decoder(tjInitDecompress());
    if (!decoder) return std::nullopt;
    Pixels out;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &out.width,
                            &out.height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * kBytesPerPixel);
    if (tjDecompress2(decoder.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.bgra.data(), out.width,
                      0, out.height, TJPF_BGRA, 0) != 0)
        return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> encode(const uint8_t* bgra, Size size, int qualityPercent) {
    const Handle encoder(tjInitCompress());
    if (!encoder) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int failed = tjCompress2(encoder.get(), bgra, size.width, size.width * kBytesPerPixel, size.height,
                                   TJPF_BGRA, &buffer, &length, TJSAMP_420, qualityPercent, 0);
    std::optional<std::vector<uint8_t>> jpeg;
    if (!failed) jpeg.emplace(buffer, buffer + length);
    tjFree(buffer);
    return jpeg;
}

}  // namespace

std::optional<std::vector<uint8_t>> reencodeRegion(std::span<const uint8_t> jpeg, Region region, Size size,
                                                   int qualityPercent) {
    const auto image = decode(jpeg);
    if (!image) return std::nullopt;
    const int left = std::clamp(region.x, 0, image->width);
    const int top = std::clamp(region.y, 0, image->height);
    const int right = std::clamp(region.x + region.width, left, image->width);
    const int bottom = std::clamp(region.y + region.height, top, image->height);
    if (right == left || bottom == top || size.width <= 0 || size.height <= 0) return std::nullopt;

    const int stride = image->width * kBytesPerPixel;
    const uint8_t* corner = image->bgra.data() + static_cast<size_t>(top) * stride + left * kBytesPerPixel;
    std::vector<uint8_t> scaled(static_cast<size_t>(size.width) * size.height * kBytesPerPixel);
    libyuv::ARGBScale(corner, stride, right - left, bottom - top, scaled.data(), size.width * kBytesPerPixel,
                      size.width, size.height, libyuv::kFilterBox);
    return encode(scaled.data(), size, qualityPercent);
}

}  // namespace kestrim::tool::mcp
