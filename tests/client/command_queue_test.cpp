#include <gtest/gtest.h>

#include "client/command_queue.h"
#include "client/typing_chunks.h"
#include "core/base64.h"

namespace kestrim::client {
namespace {

using namespace std::chrono_literals;

const TimePoint kStart{std::chrono::seconds(1000)};

std::vector<std::string> linesOf(const std::string& batch) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < batch.size();) {
        const size_t end = batch.find('\n', at);
        lines.push_back(batch.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Every line the queue hands out, batch by batch, as if the agent read each at once.
std::vector<std::string> drain(CommandQueue& queue) {
    std::vector<std::string> all;
    for (std::string batch; !(batch = queue.take()).empty(); queue.delivered())
        for (auto& line : linesOf(batch)) all.push_back(std::move(line));
    return all;
}

std::string typed(const std::string& line) { return *base64::decode(std::string_view(line).substr(2)); }

CommandLine down(Button button) { return CommandLine::click(button, ButtonAction::Down); }

TEST(CommandQueue, OriginsTakeTurnsAndKeepTheirOwnOrder) {
    CommandQueue queue({});
    const OriginId a = queue.open(0), b = queue.open(0);
    for (const char* chord : {"a", "b", "c"}) EXPECT_EQ(queue.push(a, CommandLine::keyChord(chord), kStart), SendStatus::Queued);
    queue.push(b, CommandLine::keyChord("x"), kStart);
    queue.push(CommandQueue::kOwnOrigin, CommandLine::keyframe(), kStart);
    EXPECT_EQ(linesOf(queue.take()), (std::vector<std::string>{"KEYFRAME", "K|a", "K|x", "K|b", "K|c"}));
    EXPECT_FALSE(queue.allDelivered());
    queue.delivered();
    EXPECT_TRUE(queue.allDelivered());
    EXPECT_TRUE(queue.idle(a));
}

TEST(CommandQueue, LongTextGoesAsShortTypingLinesWithOthersInBetween) {
    CommandQueue queue({});
    const OriginId typist = queue.open(0), other = queue.open(0);
    // Characters of one to four bytes, so that pieces end on every kind of boundary.
    std::string text;
    for (int i = 0; i < 450; ++i) text += i % 4 == 0 ? "a" : i % 4 == 1 ? "é" : i % 4 == 2 ? "日" : "😀";
    text += "\n";
    ASSERT_EQ(queue.pushTyping(typist, text, kStart), SendStatus::Queued);
    queue.push(other, down(Button::Left), kStart);

    // One typing line per batch, so that a stopped text has at most one
    // piece written ahead; the other origin's click goes after the first.
    const std::vector<std::string> first = linesOf(queue.take());
    ASSERT_EQ(first.size(), 1u);
    queue.delivered();
    std::vector<std::string> lines = drain(queue);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "C|left|down");
    lines[0] = first[0];
    std::string joined;
    for (const auto& line : lines) {
        ASSERT_TRUE(line.starts_with("T|"));
        const std::string piece = typed(line);
        EXPECT_EQ(typingChunkLength(piece), piece.size()) << "a piece of more than the most characters";
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(queue.waitingBytes(typist), 0u);
}

TEST(CommandQueue, StoppedTypingLeavesTheOriginsOtherCommands) {
    CommandQueue queue({});
    const OriginId o = queue.open(0);
    queue.pushTyping(o, std::string(1000, 'x'), kStart);
    queue.push(o, CommandLine::keyChord("return"), kStart);
    ASSERT_EQ(linesOf(queue.take()).size(), 1u);
    queue.stopTyping(o);
    EXPECT_EQ(queue.waitingBytes(o), std::string("K|return\n").size());
    EXPECT_EQ(drain(queue), std::vector<std::string>{"K|return"});
}

TEST(CommandQueue, RefusesPastTheLimitsAndTellsAStallFromABusyAgent) {
    CommandQueue queue({.totalBytes = CommandQueue::kLongestLineBytes, .stallTimeout = 5s});
    const OriginId a = queue.open(0), b = queue.open(0);
    const CommandLine big = CommandLine::clipboardSet(std::string(1'000'000, 'c'));  // 1.33 MB as a line
    EXPECT_EQ(queue.push(a, big, kStart), SendStatus::Queued);
    EXPECT_EQ(queue.push(a, big, kStart), SendStatus::OriginFull);
    EXPECT_EQ(queue.push(b, big, kStart), SendStatus::QueueFull);
    EXPECT_EQ(queue.push(b, big, kStart + 4s), SendStatus::QueueFull);
    EXPECT_EQ(queue.push(b, big, kStart + 5s), SendStatus::Stalled);
    // The agent reads: room again, and a full queue from then on is busy, not stalled.
    queue.take();
    EXPECT_FALSE(queue.fullSince());
    EXPECT_EQ(queue.push(b, big, kStart + 6s), SendStatus::Queued);
    EXPECT_EQ(queue.push(a, big, kStart + 6s), SendStatus::QueueFull);
    EXPECT_EQ(queue.push(a, big, kStart + 10s), SendStatus::QueueFull);

    // The client's own commands are bounded by the client's limit alone:
    // alone in a full queue they wait for room, and stall, never "full".
    CommandQueue own({.totalBytes = CommandQueue::kLongestLineBytes, .stallTimeout = 5s});
    EXPECT_EQ(own.push(CommandQueue::kOwnOrigin, big, kStart), SendStatus::Queued);
    EXPECT_EQ(own.push(CommandQueue::kOwnOrigin, big, kStart), SendStatus::QueueFull);
    EXPECT_EQ(own.push(CommandQueue::kOwnOrigin, big, kStart + 5s), SendStatus::Stalled);
}

TEST(CommandQueue, AClosedOriginDropsWhatWaitsAndReleasesOnlyWhatItHolds) {
    CommandQueue queue({});
    const OriginId a = queue.open(0), b = queue.open(0);
    queue.push(a, down(Button::Left), kStart);
    queue.push(b, down(Button::Right), kStart);
    drain(queue);
    EXPECT_TRUE(queue.holds(a));
    // What a still had waiting never reaches the agent, and needs no release.
    queue.push(a, down(Button::Middle), kStart);
    queue.pushTyping(a, "never typed", kStart);
    queue.close(a);
    EXPECT_EQ(queue.push(a, CommandLine::keyframe(), kStart), SendStatus::Closed);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"C|left|up"});
    EXPECT_TRUE(queue.holds(b));
    EXPECT_TRUE(queue.idle(a));
}

TEST(CommandQueue, AReleaseComesAfterThePressesQueuedBeforeIt) {
    CommandQueue queue({});
    const OriginId a = queue.open(0);
    queue.push(a, down(Button::Left), kStart);
    queue.pushRelease(a);
    queue.push(a, down(Button::Right), kStart);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"C|left|down", "C|left|up", "C|right|down"}));
    EXPECT_TRUE(queue.holds(a));
}

TEST(CommandQueue, AbandoningLeavesOnlyTheLastLine) {
    CommandQueue queue({});
    const OriginId a = queue.open(0);
    queue.push(a, down(Button::Left), kStart);
    drain(queue);
    queue.pushTyping(a, std::string(5000, 'x'), kStart);
    queue.close(a);
    queue.push(CommandQueue::kOwnOrigin, CommandLine::keyframe(), kStart);
    queue.abandon(CommandLine::releaseAll());
    EXPECT_EQ(drain(queue), std::vector<std::string>{"RELEASE_ALL"});
    EXPECT_FALSE(queue.holds(a));
}

TEST(TypingChunks, EndOnWholeCharacters) {
    EXPECT_EQ(typingChunkLength("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z", 3), 6u);  // a é 日
    EXPECT_EQ(typingChunkLength("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z", 4), 10u);
    EXPECT_EQ(typingChunkLength("abc", 5), 3u);
    EXPECT_EQ(typingChunkLength("", 5), 0u);
}

}  // namespace
}  // namespace kestrim::client
