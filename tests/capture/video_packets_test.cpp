#include <gtest/gtest.h>

#include "capture/video_packets.h"
#include "platform/sim/sim_desktop.h"

namespace kestrim {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(PutU16BE, ClampsAndWritesHighByteFirst) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    for (const auto& c : {Case{-5, {0x00, 0x00}}, Case{70000, {0xFF, 0xFF}}, Case{1920, {0x07, 0x80}},
                          Case{65535, {0xFF, 0xFF}}, Case{INT64_MIN, {0x00, 0x00}}}) {
        Bytes out{0xEE, 0xEE, 0xEE, 0xEE};
        putU16BE(out, 1, c.value);
        EXPECT_EQ(out, (Bytes{0xEE, c.bytes[0], c.bytes[1], 0xEE})) << c.value;
    }
}

TEST(CursorInFrame, MapsThePointerIntoFramePixelsAndPinsItToTheEdges) {
    struct Case {
        Rect display;
        std::optional<Point> pointer;
        FramePoint expected;
    };
    const Rect display{0, 0, 1512, 982};
    const Case cases[] = {
        {display, Point{756, 491}, {376, 245}},  // halves round up
        {display, Point{0, 0}, {0, 0}},
        {display, Point{1512, 982}, {751, 489}},
        {display, Point{1e9, 1e9}, {751, 489}},
        {display, Point{-10, -5}, {0, 0}},
        {display, std::nullopt, {0, 0}},
        {Rect{100, 50, 1512, 982}, Point{100, 50}, {0, 0}},
        {Rect{0, 0, 0, 0}, Point{0.5, 0.25}, {376, 122}},  // a display under 1x1 counts as 1x1
    };
    for (const auto& c : cases) {
        SimDesktop desktop;
        desktop.setMainDisplayBounds(c.display);
        desktop.setPointer(c.pointer);
        const FramePoint p = cursorInFrame(desktop, 752, 490);
        EXPECT_EQ(p.x, c.expected.x) << (c.pointer ? c.pointer->x : -1);
        EXPECT_EQ(p.y, c.expected.y) << (c.pointer ? c.pointer->y : -1);
    }
}

TEST(CursorReportPayload, MatchesTheWireLayout) {
    SimDesktop desktop;
    desktop.setMainDisplayBounds({0, 0, 1512, 982});
    desktop.setPointer(Point{756, 491});
    const BinaryHeader payload = cursorReportPayload({752, 490}, cursorInFrame(desktop, 752, 490));
    EXPECT_EQ(Bytes(payload.begin(), payload.end()),
              (Bytes{0x41, 0x50, 0x03, 0x00, 0x02, 0xF0, 0x01, 0xEA, 0x01, 0x78, 0x00, 0xF5, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BinaryHeaders, ClampThePointerToTheFrame) {
    const BinaryHeader video = videoFrameHeader({320, 180}, {400, -3}, 0);
    EXPECT_EQ(Bytes(video.begin() + 8, video.begin() + 12), (Bytes{0x01, 0x40, 0x00, 0x00}));
    const BinaryHeader cursor = cursorReportPayload({320, 180}, {-1, 999});
    EXPECT_EQ(Bytes(cursor.begin() + 8, cursor.begin() + 12), (Bytes{0x00, 0x00, 0x00, 0xB4}));
}

// The numbered KEYFRAME a frame answers, big-endian at 12; 14 and 15 stay 0.
TEST(BinaryHeaders, AVideoFrameCarriesItsAnswerNumber) {
    for (const auto& [number, bytes] : {std::pair<uint16_t, Bytes>{0, {0x00, 0x00, 0x00, 0x00}},
                                        {7, {0x00, 0x07, 0x00, 0x00}},
                                        {0x1234, {0x12, 0x34, 0x00, 0x00}},
                                        {65535, {0xFF, 0xFF, 0x00, 0x00}}}) {
        const BinaryHeader video = videoFrameHeader({1920, 1080}, {100, 200}, number);
        EXPECT_EQ(Bytes(video.begin() + 12, video.begin() + 16), bytes) << number;
        EXPECT_EQ(Bytes(video.begin() + 16, video.end()), (Bytes{0x07, 0x80, 0x04, 0x38}));
    }
}

}  // namespace
}  // namespace kestrim
