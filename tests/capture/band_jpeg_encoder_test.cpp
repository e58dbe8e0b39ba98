#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "capture/jpeg/band_jpeg_encoder.h"

namespace kestrim::test {
namespace {

// A BGRX picture with detail in every tile, so that each tile's bytes differ.
struct Picture {
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h * 4)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, {x * 255 / w, y * 255 / h, (x ^ y) & 0xFF});
    }
    void set(int x, int y, std::array<int, 3> rgb) {
        uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
        p[0] = static_cast<uint8_t>(rgb[2]);
        p[1] = static_cast<uint8_t>(rgb[1]);
        p[2] = static_cast<uint8_t>(rgb[0]);
    }
    ImageView view() const { return ImageView{pixels.data(), width, height, static_cast<size_t>(width) * 4}; }

    int width, height;
    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> decode(std::span<const uint8_t> jpeg, int width, int height) {
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    const int failed = tjDecompress2(handle, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0);
    tjDestroy(handle);
    if (failed) rgb.clear();
    return rgb;
}

// The same picture as TurboJPEG encodes it whole, without restart markers.
std::vector<uint8_t> decodedReference(const Picture& picture, int percent) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, picture.pixels.data(), picture.width, 0, picture.height, TJPF_BGRX, &jpeg, &size,
                TJSAMP_420, percent, 0);
    auto rgb = decode(std::span<const uint8_t>(jpeg, size), picture.width, picture.height);
    tjFree(jpeg);
    tjDestroy(handle);
    return rgb;
}

// Random rectangles change, with hints exact, coarse or absent: every frame
// is byte for byte the JPEG a fresh encoder makes of the same picture, so no
// tile is stale and no boundary shows a seam, and it decodes to the pixels of
// a whole-picture encode. Sizes: bands of one tile (13 MCUs, a prime), of
// five, of nine with a part MCU at the right edge, and one MCU row.
TEST(BandJpegEncoder, EveryFrameIsTheWholeEncodeOfTheSamePicture) {
    for (auto [width, height] :
         {std::pair{200, 90}, std::pair{320, 180}, std::pair{1000, 70}, std::pair{64, 16}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::mt19937 random(width * 7 + height);
        Picture picture(width, height);
        BandJpegEncoder incremental;
        for (int frame = 0; frame < 40; ++frame) {
            std::vector<RowSpan> changed;
            for (int n = static_cast<int>(random() % 3); n > 0; --n) {
                const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
                const int w = 1 + static_cast<int>(random() % (width - x)), h = 1 + static_cast<int>(random() % std::min(height - y, 40));
                const std::array<int, 3> colour{static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                                static_cast<int>(random() % 256)};
                for (int yy = y; yy < y + h; ++yy)
                    for (int xx = x; xx < x + w; ++xx) picture.set(xx, yy, colour);
                changed.push_back({y, y + h, x, x + w});
            }
            EncodeHint hint;
            switch (frame % 3) {
            case 0: hint.changedRows = changed; break;
            case 1: hint.changedRows = std::vector<RowSpan>{{0, height}}; break;  // coarse
            default: break;  // unknown
            }
            const auto jpeg = incremental.encodeFrame(picture.view(), 0.8, hint);
            ASSERT_TRUE(jpeg);
            BandJpegEncoder whole;
            const auto expected = whole.encodeFrame(picture.view(), 0.8, EncodeHint{true, std::nullopt});
            ASSERT_TRUE(expected);
            ASSERT_TRUE(std::equal(jpeg->begin(), jpeg->end(), expected->begin(), expected->end())) << "frame " << frame;
            const auto pixels = decode(*jpeg, width, height);
            ASSERT_FALSE(pixels.empty());
            const auto reference = decodedReference(picture, 80);
            int worst = 0;
            for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - reference[i]));
            EXPECT_LE(worst, 2) << "frame " << frame;
        }
    }
}

// libjpeg takes images up to 65,500 rows high: more changed tiles than one
// stack of them holds go in several.
TEST(BandJpegEncoder, MoreChangedTilesThanOneStackHolds) {
    Picture picture(6400, 672);  // 42 bands of 100 tiles
    BandJpegEncoder incremental;
    ASSERT_TRUE(incremental.encodeJpeg(picture.view(), 0.8));
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(~picture.pixels[i]);
    const auto jpeg = incremental.encodeJpeg(picture.view(), 0.8);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(incremental.tilesEncoded(), 4200);
    BandJpegEncoder whole;
    const auto expected = whole.encodeFrame(picture.view(), 0.8, EncodeHint{true, std::nullopt});
    ASSERT_TRUE(expected);
    EXPECT_TRUE(std::equal(jpeg->begin(), jpeg->end(), expected->begin(), expected->end()));
}

TEST(BandJpegEncoder, EncodesOnlyTheTilesThatChanged) {
    Picture picture(320, 180);  // 12 bands, the last 4 rows high, of 5 tiles 64 wide
    BandJpegEncoder encoder;
    ASSERT_TRUE(encoder.encodeJpeg(picture.view(), 0.8));
    EXPECT_EQ(encoder.tileCount(), 60);
    EXPECT_EQ(encoder.tilesEncoded(), 60);

    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> paint;  // left, top, right, bottom
        std::optional<std::vector<RowSpan>> hint;
        double quality;
        int tiles;
    };
    const Case cases[] = {
        {"nothing changed, no hint", {}, std::nullopt, 0.8, 0},
        {"a coarse hint, one tile changed", {{10, 100, 20, 101}}, std::vector<RowSpan>{{0, 180}}, 0.8, 1},
        {"no hint, one tile changed", {{200, 50, 210, 60}}, std::nullopt, 0.8, 1},
        {"one row across, hinted", {{0, 17, 320, 18}}, std::vector<RowSpan>{{17, 18}}, 0.8, 5},
        {"a hinted area", {{200, 50, 210, 60}}, std::vector<RowSpan>{{50, 60, 200, 210}}, 0.8, 1},
        {"rows across a band boundary", {{0, 30, 50, 34}}, std::vector<RowSpan>{{30, 34}}, 0.8, 2},
        {"across a tile boundary", {{120, 40, 140, 41}}, std::vector<RowSpan>{{40, 41}}, 0.8, 2},
        {"two tiles apart in a band", {{10, 70, 12, 71}, {300, 70, 302, 71}}, std::vector<RowSpan>{{70, 71}}, 0.8, 2},
        {"the short last band", {{300, 179, 320, 180}}, std::vector<RowSpan>{{179, 180}}, 0.8, 1},
        {"a hint without change", {}, std::vector<RowSpan>{{0, 180}}, 0.8, 0},
        {"a new quality", {}, std::vector<RowSpan>{}, 0.5, 60},
    };
    int shade = 0;
    for (const Case& c : cases) {
        shade += 40;
        for (auto [left, top, right, bottom] : c.paint)
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) picture.set(x, y, {shade, 0, 0});
        ASSERT_TRUE(encoder.encodeFrame(picture.view(), c.quality, EncodeHint{false, c.hint}));
        EXPECT_EQ(encoder.tilesEncoded(), c.tiles) << c.what;
    }
    ASSERT_TRUE(encoder.encodeFrame(picture.view(), 0.5, EncodeHint{true, std::vector<RowSpan>{}}));
    EXPECT_EQ(encoder.tilesEncoded(), 60) << "a keyframe";
}

}  // namespace
}  // namespace kestrim::test
