#include <gtest/gtest.h>

#include <algorithm>

#include "client/packet_decoder.h"

namespace kestrim::client {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes framed(const Bytes& payload) {
    const auto n = static_cast<uint32_t>(payload.size());
    Bytes out{0xAA, 0x55, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.resize(out.size() + payload.size());
    std::copy(payload.begin(), payload.end(), out.end() - payload.size());
    return out;
}

const Bytes kText = framed({0x54, 'O', 'K'});
// A frame that answers KEYFRAME|300.
const Bytes kVideo = framed({0x41, 0x50, 0x01, 0x00, 0x07, 0x80, 0x04, 0x38, 0x00, 0x64, 0x00, 0xC8, 0x01, 0x2C, 0, 0,
                             0x07, 0x80, 0x04, 0x38, 0xFF, 0xD8, 0xFF, 0xD9});
const Bytes kCursor = framed({0x41, 0x50, 0x03, 0x00, 0x02, 0xF0, 0x01, 0xEA, 0x01, 0x78, 0x00, 0xF5, 0, 0, 0, 0, 0, 0, 0, 0});

TEST(PacketDecoder, DecodesEveryKindSplitAtEveryByte) {
    Bytes stream = kText;
    stream.insert(stream.end(), kVideo.begin(), kVideo.end());
    stream.insert(stream.end(), kCursor.begin(), kCursor.end());
    for (size_t split = 0; split <= stream.size(); ++split) {
        PacketDecoder decoder;
        std::vector<AgentPacket> packets;
        decoder.feed(std::span(stream).first(split));
        while (auto p = decoder.next()) packets.push_back(*p);
        decoder.feed(std::span(stream).subspan(split));
        while (auto p = decoder.next()) packets.push_back(*p);
        ASSERT_EQ(packets.size(), 3u) << split;
        EXPECT_EQ(std::get<TextLine>(packets[0]).text, "OK");
        const auto& video = std::get<VideoFrame>(packets[1]);
        EXPECT_EQ(std::tie(video.width, video.height, video.cursorX, video.cursorY, video.answerNumber),
                  std::make_tuple(uint16_t{1920}, uint16_t{1080}, uint16_t{100}, uint16_t{200}, uint16_t{300}));
        EXPECT_EQ(video.jpeg, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
        const auto& cursor = std::get<CursorReport>(packets[2]);
        EXPECT_EQ(std::tie(cursor.width, cursor.height, cursor.x, cursor.y),
                  std::make_tuple(uint16_t{752}, uint16_t{490}, uint16_t{376}, uint16_t{245}));
        EXPECT_EQ(decoder.pendingBytes(), 0u);
    }
}

TEST(PacketDecoder, MalformedStreamsAreErrors) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"bad first marker", {0xAB, 0x55, 0, 0, 0, 1, 0x54}},
        {"bad second marker", {0xAA, 0x56}},
        {"impossible length", {0xAA, 0x55, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown kind", framed({0x42})},
        {"unknown binary kind", framed({0x41, 0x50, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"short binary header", framed({0x41, 0x50, 0x03, 0})},
        {"cursor with extra bytes", framed({0x41, 0x50, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9})},
        {"empty payload", framed({})},
    };
    for (const auto& [name, bytes] : cases) {
        PacketDecoder decoder;
        decoder.feed(bytes);
        EXPECT_THROW(decoder.next(), MalformedStream) << name;
    }
}

TEST(PacketDecoder, TruncatedPacketStaysPending) {
    PacketDecoder decoder;
    decoder.feed(std::span(kVideo).first(kVideo.size() - 1));
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_EQ(decoder.pendingBytes(), kVideo.size() - 1);
}

}  // namespace
}  // namespace kestrim::client
