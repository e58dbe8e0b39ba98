#include "tool/view/packet_mailbox.h"

#include <gtest/gtest.h>

namespace kestrim::tool::view {
namespace {

client::FramedPacket framed(client::AgentPacket packet, uint8_t tag) { return {std::move(packet), {tag}}; }
client::FramedPacket video(uint8_t tag) { return framed(client::VideoFrame{}, tag); }
client::FramedPacket text(const std::string& line, uint8_t tag) { return framed(client::TextLine{line}, tag); }

std::vector<uint8_t> tags(std::vector<client::FramedPacket> packets) {
    std::vector<uint8_t> out;
    for (const auto& p : packets) out.push_back(p.bytes.front());
    return out;
}

TEST(PacketMailbox, KeepsTheNewestOfEachKindAndAsksForOneDeliveryAtATime) {
    PacketMailbox mailbox;
    EXPECT_TRUE(mailbox.put(video(1)));
    for (uint8_t i = 2; i < 200; ++i) EXPECT_FALSE(mailbox.put(video(i)));  // a busy screen
    EXPECT_FALSE(mailbox.put(text("CLIP|YQ==", 200)));
    EXPECT_FALSE(mailbox.put(text("CLIP|Yg==", 201)));
    EXPECT_FALSE(mailbox.put(framed(client::CursorReport{}, 202)));
    EXPECT_FALSE(mailbox.put(text("OK|CLIP_SET", 203)));
    EXPECT_EQ(tags(mailbox.takeAll()), (std::vector<uint8_t>{202, 201, 199}));
    EXPECT_TRUE(mailbox.takeAll().empty());
    EXPECT_FALSE(mailbox.put(text("PERM|SCREEN=1", 1)));  // for no page: nothing to deliver
    EXPECT_TRUE(mailbox.put(text("CLIP|", 2)));
}

}  // namespace
}  // namespace kestrim::tool::view
