#include "tool/view/frame_patcher.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <random>

#include "capture/jpeg/band_jpeg_encoder.h"

namespace kestrim::tool::view {
namespace {

// Pixels as libjpeg gives them: RGB, rows packed.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Picture&) const = default;
};

// Decodes with box chroma upsampling: each pixel then depends on its MCU
// alone, so a rectangle decodes alike on its own and inside its frame.
std::optional<Picture> decode(std::span<const uint8_t> jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
    info.err = jpeg_std_error(&errors);
    info.client_data = &failed;
    errors.error_exit = [](j_common_ptr common) { std::longjmp(*static_cast<std::jmp_buf*>(common->client_data), 1); };
    errors.output_message = [](j_common_ptr) {};
    Picture picture;
    if (setjmp(failed)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.rgb.data() + static_cast<size_t>(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

void paste(Picture& into, const Picture& piece, int left, int top) {
    ASSERT_LE(left + piece.width, into.width);
    ASSERT_LE(top + piece.height, into.height);
    for (int y = 0; y < piece.height; ++y)
        std::memcpy(&into.rgb[(static_cast<size_t>(top + y) * into.width + left) * 3],
                    &piece.rgb[static_cast<size_t>(y) * piece.width * 3], static_cast<size_t>(piece.width) * 3);
}

Picture cropped(const Picture& picture, int width, int height) {
    Picture part{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        std::memcpy(&part.rgb[static_cast<size_t>(y) * width * 3], &picture.rgb[static_cast<size_t>(y) * picture.width * 3],
                    static_cast<size_t>(width) * 3);
    return part;
}

// A desktop-like BGRX picture: a gradient with noise.
struct Screen {
    int width, height;
    std::vector<uint8_t> bgrx;
    Screen(int w, int h, std::mt19937& random) : width(w), height(h), bgrx(static_cast<size_t>(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) paint(x, y, static_cast<uint8_t>(x + y), random);
    }
    void flat(uint8_t base) {
        for (size_t i = 0; i < bgrx.size(); i += 4) bgrx[i] = bgrx[i + 1] = bgrx[i + 2] = base;
    }
    void paint(int x, int y, uint8_t base, std::mt19937& random) {
        uint8_t* p = &bgrx[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(base + random() % 32);
        p[1] = static_cast<uint8_t>(base * 3 + random() % 32);
        p[2] = static_cast<uint8_t>(255 - base + random() % 32);
    }
    ImageView view() const { return {bgrx.data(), width, height, static_cast<size_t>(width) * 4}; }
};

// The agent's video frame packet around `jpeg`, as the hub hands it out.
SharedFrame packet(std::span<const uint8_t> jpeg, int width, int height, int x = 5, int y = 7) {
    std::vector<uint8_t> bytes{0xAA, 0x55};
    const size_t payload = 20 + jpeg.size();
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(payload >> shift));
    const int header[] = {0x4150, 0x0100, width, height, x, y, 0, 0, width, height};
    for (const int value : header) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
    }
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    const client::VideoFrame decoded{static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                     static_cast<uint16_t>(x), static_cast<uint16_t>(y), {}};
    return shareFrame(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), decoded);
}

int be16(const std::vector<uint8_t>& b, size_t at) { return b[at] << 8 | b[at + 1]; }

// Draws a patch over `picture` as the page does; false when it is malformed.
bool applyPatch(const std::vector<uint8_t>& patch, Picture& picture) {
    if (patch.size() < 12 || patch[0] != FramePatcher::kPatchKind) return false;
    if (be16(patch, 2) != picture.width || be16(patch, 4) != picture.height) return false;
    size_t at = 12;
    for (int count = be16(patch, 10); count > 0; --count) {
        if (at + 14 > patch.size()) return false;
        const int left = be16(patch, at), top = be16(patch, at + 2), width = be16(patch, at + 4),
                  height = be16(patch, at + 6), repeat = be16(patch, at + 8);
        const size_t length = static_cast<size_t>(be16(patch, at + 10)) << 16 | static_cast<size_t>(be16(patch, at + 12));
        if (at + 14 + length > patch.size()) return false;
        const auto piece = decode(std::span(patch).subspan(at + 14, length));
        if (!piece) return false;
        if (repeat == 0) {
            if (piece->width != width || piece->height != height) return false;
            paste(picture, *piece, left, top);
        } else {
            for (int y = top; y < top + height; y += piece->height)
                for (int x = left; x < left + width; x += piece->width)
                    paste(picture, cropped(*piece, std::min(piece->width, left + width - x), std::min(piece->height, top + height - y)), x, y);
        }
        at += 14 + length;
    }
    return at == patch.size();
}

std::vector<uint8_t>::iterator findMarker(std::vector<uint8_t>& bytes, uint8_t code,
                                         std::vector<uint8_t>::iterator from) {
    const uint8_t marker[] = {0xFF, code};
    return std::search(from, bytes.end(), std::begin(marker), std::end(marker));
}

std::span<const uint8_t> jpegOf(const SharedFrame& frame) { return std::span(*frame->packet).subspan(26); }

// Random changes to a screen, frame after frame, at sizes whose last MCU
// column, last tile and last band are partial or whole, once over a flat
// screen; the tab's picture, patched, always equals the newest frame decoded
// whole, and patches are smaller than frames.
TEST(FramePatcher, PatchedPictureEqualsEachNewFrame) {
    std::mt19937 random(15);
    for (const auto& [width, height] : {std::pair{1288, 802}, {1000, 600}, {648, 360}, {1280, 800}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        Screen screen(width, height, random);
        BandJpegEncoder encoder;
        FramePatcher patcher;
        const SharedFrame first = packet(*encoder.encodeJpeg(screen.view(), 0.7), width, height);
        ASSERT_EQ(patcher.next(first), first->packet);  // a tab's first frame goes whole
        Picture picture = *decode(jpegOf(first));
        int patches = 0;
        for (int step = 0; step < 12; ++step) {
            if (step == 6) screen.flat(static_cast<uint8_t>(random()));  // all of it, all alike
            const int areas = step % 4 == 3 || step == 6 ? 0 : 1 + static_cast<int>(random() % 4);  // sometimes nothing
            for (int area = 0; area < areas; ++area) {
                const int w = 1 + static_cast<int>(random() % 120), h = 1 + static_cast<int>(random() % 90);
                const int left = static_cast<int>(random() % static_cast<unsigned>(width - w + 1));
                const int top = static_cast<int>(random() % static_cast<unsigned>(height - h + 1));
                const auto base = static_cast<uint8_t>(random());
                for (int y = top; y < top + h; ++y)
                    for (int x = left; x < left + w; ++x) screen.paint(x, y, base, random);
            }
            const SharedFrame frame = packet(*encoder.encodeJpeg(screen.view(), 0.7), width, height);
            const SharedBytes sent = patcher.next(frame);
            if (sent == frame->packet) {
                picture = *decode(jpegOf(frame));
            } else {
                ++patches;
                EXPECT_LT(sent->size(), frame->packet->size());
                ASSERT_TRUE(applyPatch(*sent, picture));
            }
            ASSERT_EQ(picture, *decode(jpegOf(frame))) << "step " << step;
        }
        EXPECT_GE(patches, 6);
    }
}

struct Sent {
    const char* what;
    SharedFrame frame;
    bool patched;
};

// When a frame goes whole: a new size or quality, every tile changed, a JPEG
// not in the tiled form, and malformed ones, which also leave nothing to
// patch against.
TEST(FramePatcher, SendsTheFrameWholeWhenAPatchCannotBeTrusted) {
    std::mt19937 random(3);
    Screen screen(640, 360, random), other(640, 360, random), flat(640, 360, random), small(320, 180, random);
    flat.flat(90);
    BandJpegEncoder encoder;
    const auto encode = [&](const Screen& s, double quality) {
        const auto jpeg = *encoder.encodeJpeg(s.view(), quality);
        return std::vector<uint8_t>(jpeg.begin(), jpeg.end());
    };
    const std::vector<uint8_t> base = encode(screen, 0.7);
    screen.paint(100, 100, 9, random);
    const std::vector<uint8_t> oneTile = encode(screen, 0.7);

    std::vector<uint8_t> cut(oneTile.begin(), oneTile.end() - 40);
    std::vector<uint8_t> trailing = oneTile;
    trailing.push_back(0);
    std::vector<uint8_t> noRestarts = oneTile;  // the interval's marker renamed to a comment
    const auto dri = findMarker(noRestarts, 0xDD, noRestarts.begin());
    ASSERT_NE(dri, noRestarts.end());
    dri[1] = 0xFE;
    std::vector<uint8_t> swapped = oneTile;  // the first two restart markers out of sequence
    const auto rst0 = findMarker(swapped, 0xD0, findMarker(swapped, 0xDA, swapped.begin()));
    const auto rst1 = findMarker(swapped, 0xD1, rst0);
    ASSERT_NE(rst1, swapped.end());
    std::swap(rst0[1], rst1[1]);
    std::vector<uint8_t> progressive = oneTile;
    const auto sof = findMarker(progressive, 0xC0, progressive.begin());
    ASSERT_NE(sof, progressive.end());
    sof[1] = 0xC2;

    const auto frame = [](const std::vector<uint8_t>& jpeg, int w = 640, int h = 360) { return packet(jpeg, w, h); };
    FramePatcher patcher;
    const Sent sequence[] = {
        {"the first frame", frame(base), false},
        {"one tile changed", frame(oneTile), true},
        {"nothing changed", frame(oneTile), true},
        {"cut short", frame(cut), false},
        {"a good frame after a bad one", frame(oneTile), false},
        {"bytes after the end of image", frame(trailing), false},
        {"no restart interval", frame(noRestarts), false},
        {"again tiled", frame(oneTile), false},
        {"restart markers out of sequence", frame(swapped), false},
        {"progressive", frame(progressive), false},
        {"a size in the header that is not the JPEG's", frame(oneTile, 648, 360), false},
        {"again tiled", frame(oneTile), false},
        {"another quality", frame(encode(screen, 0.5)), false},
        {"every tile changed", frame(encode(other, 0.5)), false},
        {"every tile changed, all alike", frame(encode(flat, 0.5)), true},
        {"another size", frame(encode(small, 0.5), 320, 180), false},
        {"not a JPEG", frame(std::vector<uint8_t>(300, 0xFF), 320, 180), false},
    };
    for (const Sent& s : sequence) {
        const SharedBytes sent = patcher.next(s.frame);
        EXPECT_EQ(sent != s.frame->packet, s.patched) << s.what;
        if (s.patched) {
            EXPECT_EQ((*sent)[0], FramePatcher::kPatchKind) << s.what;
            EXPECT_EQ(be16(*sent, 6), 5) << s.what;  // the pointer travels with the patch
            EXPECT_EQ(be16(*sent, 8), 7) << s.what;
        }
    }
}

// Every prefix and many corruptions of a tiled JPEG: parsed or refused,
// never read out of bounds (the sanitizer builds run this).
TEST(TiledJpeg, SurvivesCorruption) {
    std::mt19937 random(7);
    Screen screen(328, 184, random);
    BandJpegEncoder encoder;
    const auto encoded = *encoder.encodeJpeg(screen.view(), 0.7);
    const std::vector<uint8_t> good(encoded.begin(), encoded.end());
    const auto parsed = parseTiledJpeg(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->tiles.size(), static_cast<size_t>(parsed->bands * parsed->tilesPerBand));
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(parseTiledJpeg(std::span(good).first(length))) << length;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            bad[random() % (round % 2 ? 700 : bad.size())] = static_cast<uint8_t>(random());
        if (const auto tiles = parseTiledJpeg(bad)) {
            ASSERT_EQ(tiles->tiles.size(), static_cast<size_t>(tiles->bands * tiles->tilesPerBand));
            std::vector<uint8_t> rebuilt;
            appendTileJpeg(*tiles, {0, tiles->bands, 0, tiles->tilesPerBand}, rebuilt);
        }
    }
}

}  // namespace
}  // namespace kestrim::tool::view
