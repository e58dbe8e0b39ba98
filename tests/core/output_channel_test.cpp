#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "client/packet_decoder.h"
#include "core/output_channel.h"

namespace kestrim {
namespace {

using Bytes = std::vector<uint8_t>;

struct Recorder {
    Bytes written;
    OutputChannel::WriteFn writer() {
        return [this](const uint8_t* d, size_t n) {
            written.insert(written.end(), d, d + n);
            return static_cast<ssize_t>(n);
        };
    }
};

[[noreturn]] void unexpectedEnd() { std::abort(); }

TEST(OutputChannel, FramesTextPacketsByteForByte) {
    Recorder out;
    OutputChannel channel(out.writer(), unexpectedEnd);
    channel.sendText("");
    EXPECT_EQ(out.written, (Bytes{0xAA, 0x55, 0, 0, 0, 1, 0x54}));

    out.written.clear();
    channel.sendText("OK|CLIP_SET");
    EXPECT_EQ(out.written, (Bytes{0xAA, 0x55, 0, 0, 0, 0x0C, 0x54, 'O', 'K', '|', 'C', 'L', 'I', 'P', '_', 'S', 'E', 'T'}));

    out.written.clear();
    channel.sendText("é");  // counted in UTF-8 bytes
    EXPECT_EQ(out.written, (Bytes{0xAA, 0x55, 0, 0, 0, 3, 0x54, 0xC3, 0xA9}));
}

TEST(OutputChannel, EmptyPayloadIsABareHeader) {
    Recorder out;
    OutputChannel channel(out.writer(), unexpectedEnd);
    channel.sendPacket(std::span<const uint8_t>{});
    EXPECT_EQ(out.written, (Bytes{0xAA, 0x55, 0, 0, 0, 0}));
}

TEST(OutputChannel, CompletesShortAndInterruptedWrites) {
    Bytes written;
    int calls = 0;
    OutputChannel channel(
        [&](const uint8_t* d, size_t n) -> ssize_t {
            if (++calls % 3 == 0) {
                errno = EINTR;
                return -1;
            }
            const size_t k = std::min<size_t>(n, 2);  // two bytes at a time
            written.insert(written.end(), d, d + k);
            return static_cast<ssize_t>(k);
        },
        unexpectedEnd);
    channel.sendText("OK|CLIP_SET");
    EXPECT_EQ(written.size(), 18u);
    EXPECT_EQ(written[6], 0x54);
    EXPECT_EQ(written.back(), 'T');
}

TEST(OutputChannel, TwoThreadsSendingGiveWholePackets) {
    Recorder out;
    std::mutex recordLock;
    OutputChannel channel(
        [&](const uint8_t* d, size_t n) -> ssize_t {
            std::lock_guard g(recordLock);
            const size_t k = std::min<size_t>(n, 7);  // force many writes per packet
            out.written.insert(out.written.end(), d, d + k);
            return static_cast<ssize_t>(k);
        },
        unexpectedEnd);
    auto sender = [&](char c) {
        for (int i = 0; i < 500; ++i) channel.sendText(std::string(50, c));
    };
    std::thread a(sender, 'a'), b(sender, 'b');
    a.join();
    b.join();

    client::PacketDecoder decoder;
    decoder.feed(out.written);
    int count = 0;
    while (auto p = decoder.next()) {
        const auto& text = std::get<client::TextLine>(*p).text;
        EXPECT_TRUE(text == std::string(50, 'a') || text == std::string(50, 'b'));
        ++count;
    }
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(decoder.pendingBytes(), 0u);
}

// A failed write ends the process with status 0 after the broken-output
// handler, without returning to the sender.
void sendThroughFailingWriter(ssize_t result, int error) {
    OutputChannel channel(
        [=](const uint8_t*, size_t) -> ssize_t {
            errno = error;
            return result;
        },
        [] {
            [[maybe_unused]] auto n = ::write(2, "released\n", 9);
            _exit(0);
        });
    channel.sendText("x");
    [[maybe_unused]] auto n = ::write(2, "returned\n", 9);
}

TEST(OutputChannelDeathTest, FailedWriteEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendThroughFailingWriter(0, 0), testing::ExitedWithCode(0), "^released\n$");
    EXPECT_EXIT(sendThroughFailingWriter(-1, EPIPE), testing::ExitedWithCode(0), "^released\n$");
}

}  // namespace
}  // namespace kestrim
