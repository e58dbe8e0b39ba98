#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include "core/command_reader.h"
#include "core/limits.h"

namespace kestrim {
namespace {

using Lines = std::vector<std::optional<std::string>>;

// Reads every line of `input`, then one call past the end.
Lines readAll(const std::string& input, size_t maxLine = kMaxLineBytes) {
    size_t at = 0;
    bool interrupted = false;
    CommandReader reader(
        [&](uint8_t* d, size_t n) -> ssize_t {
            if (!interrupted) {  // every read is first interrupted once
                interrupted = true;
                errno = EINTR;
                return -1;
            }
            interrupted = false;
            if (at >= input.size()) return 0;
            const size_t k = std::min(n, input.size() - at);
            std::memcpy(d, input.data() + at, k);
            at += k;
            return static_cast<ssize_t>(k);
        },
        maxLine);
    Lines lines;
    for (;;) {
        auto line = reader.readCommandLine();
        lines.push_back(line);
        if (!line) return lines;
    }
}

const std::nullopt_t kEnd = std::nullopt;

struct ReaderCase {
    const char* name;
    std::string input;
    Lines expected;
};

TEST(CommandReader, EdgeCases) {
    const std::vector<ReaderCase> cases = {
        {"crlf", "KEYFRAME\r\n", {"KEYFRAME", kEnd}},
        {"cr inside", "K|\rF5\n", {"K|F5", kEnd}},
        {"only crlf", "\r\n", {"", kEnd}},
        {"invalid line becomes empty", "\xFF\nM|1|2\n", {"", "M|1|2", kEnd}},
        {"last line without lf", "STREAM|30", {"STREAM|30", kEnd}},
        {"lone lead byte at end", "M|1|1\n\xC3", {"M|1|1", kEnd}},
        {"nul kept", std::string("A\0B\n", 4), {std::string("A\0B", 3), kEnd}},
        {"empty between", "a\n\nb\n", {"a", "", "b", kEnd}},
        {"empty input", "", {kEnd}},
        {"cut inside a character", "ab\xC3\xA9\n", {"", kEnd}},
    };
    for (const auto& c : cases) {
        const size_t limit = std::string_view(c.name) == "cut inside a character" ? 3 : kMaxLineBytes;
        EXPECT_EQ(readAll(c.input, limit), c.expected) << c.name;
    }
}

TEST(CommandReader, OverlongLineIsCutAndTheNextLineSurvives) {
    const Lines lines = readAll(std::string(3000000, 'A') + "\nRELEASE_ALL\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->size(), kMaxLineBytes);
    EXPECT_EQ(lines[1], "RELEASE_ALL");
}

TEST(CommandReader, ReadErrorIsEndOfInput) {
    int calls = 0;
    CommandReader reader(
        [&](uint8_t* d, size_t) -> ssize_t {
            if (++calls < 3) {
                *d = 'x';
                return 1;
            }
            errno = EIO;
            return -1;
        },
        kMaxLineBytes);
    EXPECT_EQ(reader.readCommandLine(), std::nullopt);
}

TEST(CommandReader, NeverReadsBeyondTheLineFeed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = "M|1|2\nrest";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    CommandReader reader(CommandReader::readFromFd(fds[0]), kMaxLineBytes);
    EXPECT_EQ(reader.readCommandLine(), "M|1|2");
    char rest[16] = {};
    EXPECT_EQ(read(fds[0], rest, sizeof rest), 4);
    EXPECT_STREQ(rest, "rest");
    close(fds[0]);
}

}  // namespace
}  // namespace kestrim
