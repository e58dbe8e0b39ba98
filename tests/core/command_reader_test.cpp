#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/command_reader.h"
#include "core/limits.h"
#include "core/look_ahead_source.h"
#include "tests/core/test_input.h"

namespace kestrim {
namespace {

using test::InputKind;
using test::TestInput;
using Lines = std::vector<std::optional<std::string>>;
const std::nullopt_t kEnd = std::nullopt;

// Fails each call once with EINTR before letting it through.
class InterruptingPeeker final : public Peeker {
public:
    explicit InterruptingPeeker(std::unique_ptr<Peeker> inner) : inner_(std::move(inner)) {}
    ssize_t peek(uint8_t* data, size_t size) override {
        if ((interrupted_ = !interrupted_)) {
            errno = EINTR;
            return -1;
        }
        return inner_->peek(data, size);
    }

private:
    std::unique_ptr<Peeker> inner_;
    bool interrupted_ = false;
};

ReadFn interrupting(ReadFn read) {
    return [read = std::move(read), interrupted = false](uint8_t* data, size_t size) mutable -> ssize_t {
        if ((interrupted = !interrupted)) {
            errno = EINTR;
            return -1;
        }
        return read(data, size);
    };
}

// Looks ahead `allowed` times, then is refused as a kernel refuses tee.
class RefusedAfter final : public Peeker {
public:
    RefusedAfter(int allowed, std::unique_ptr<Peeker> inner) : allowed_(allowed), inner_(std::move(inner)) {}
    ssize_t peek(uint8_t* data, size_t size) override {
        if (allowed_-- <= 0) {
            errno = EINVAL;
            return -1;
        }
        return inner_->peek(data, size);
    }

private:
    int allowed_;
    std::unique_ptr<Peeker> inner_;
};

// `inner` wrapped, where there is one: a Mac peeks into no pipe.
template <typename Wrapper, typename... Arguments>
std::unique_ptr<Peeker> wrapped(std::unique_ptr<Peeker> inner, Arguments... arguments) {
    if (!inner) return nullptr;
    return std::make_unique<Wrapper>(arguments..., std::move(inner));
}

bool pipesArePeekedInto() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const bool peeked = makePipePeeker(fds[0]) != nullptr;
    close(fds[0]);
    close(fds[1]);
    return peeked;
}

// One way of reading one kind of input.
struct Variant {
    const char* name;
    InputKind kind;
    std::function<std::unique_ptr<InputSource>(int fd)> open;
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = {
        {"pipe", InputKind::Pipe, openInputSource},
        {"socket pair", InputKind::SocketPair, openInputSource},
        {"regular file", InputKind::RegularFile, openInputSource},
        {"byte path", InputKind::Pipe, [](int fd) { return std::make_unique<ByteSource>(readFromFd(fd)); }},
        {"pipe, every call interrupted once", InputKind::Pipe,
         [](int fd) {
             return std::make_unique<LookAheadSource>(interrupting(readFromFd(fd)),
                                                      wrapped<InterruptingPeeker>(makePipePeeker(fd)));
         }},
        {"pipe, look-ahead refused after the first", InputKind::Pipe,
         [](int fd) {
             return std::make_unique<LookAheadSource>(readFromFd(fd), wrapped<RefusedAfter>(makePipePeeker(fd), 1));
         }},
        {"socket pair, tee refused by the kernel", InputKind::SocketPair,
         [](int fd) { return std::make_unique<LookAheadSource>(readFromFd(fd), makePipePeeker(fd)); }},
    };
    return all;
}

// Reads every line, then one call past the end.
Lines readAll(CommandReader& reader) {
    Lines lines;
    for (;;) {
        auto line = reader.readCommandLine();
        lines.push_back(line);
        if (!line) return lines;
    }
}

// Lines as a failure shows them: long ones by size and a hash of their bytes.
std::vector<std::string> shown(const Lines& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (!line)
            out.push_back("<end of input>");
        else if (line->size() <= 80)
            out.push_back(*line);
        else
            out.push_back(std::to_string(line->size()).insert(0, 1, '<') + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(*line)) + ">");
    }
    return out;
}

// A line whose bytes show where one went missing or came twice.
std::string patterned(size_t size) {
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

struct ReaderCase {
    const char* name;
    std::vector<std::string> pieces;  // written one after another, each once the reader has taken the one before
    Lines expected;
    size_t maxLine = kMaxLineBytes;
};

TEST(CommandReader, SameLinesOnEveryKindOfInput) {
    const std::string beyondLookAhead = patterned(LookAheadSource::kLookAheadBytes * 2 + 17);
    const std::vector<ReaderCase> cases = {
        {"crlf", {"KEYFRAME\r\n"}, {"KEYFRAME", kEnd}},
        {"cr inside", {"K|\rF5\n"}, {"K|F5", kEnd}},
        {"only crlf", {"\r\n"}, {"", kEnd}},
        {"invalid line becomes empty", {"\xFF\nM|1|2\n"}, {"", "M|1|2", kEnd}},
        {"last line without lf", {"STREAM|30"}, {"STREAM|30", kEnd}},
        {"lone lead byte at end", {"M|1|1\n\xC3"}, {"M|1|1", kEnd}},
        {"invalid last line without lf", {"M|1|1\n\xFF|2"}, {"M|1|1", kEnd}},
        {"nul kept", {std::string("A\0B\n", 4)}, {std::string("A\0B", 3), kEnd}},
        {"empty between", {"a\n\nb\n"}, {"a", "", "b", kEnd}},
        {"empty input", {}, {kEnd}},
        {"cut inside a character", {"ab\xC3\xA9\n"}, {"", kEnd}, 3},
        {"in pieces", {"M", "|1", "|", "2", "\n", "K|\r", "F5", "\r", "\n"}, {"M|1|2", "K|F5", kEnd}},
        {"line feed alone", {"T|aGk=", "\n", "\n"}, {"T|aGk=", "", kEnd}},
        {"end of file in a piece", {"M|1|2\nSTR", "EAM|3", "0"}, {"M|1|2", "STREAM|30", kEnd}},
        {"longer than the look-ahead", {beyondLookAhead + "\nnext\n"}, {beyondLookAhead, "next", kEnd}},
        {"cut beyond the look-ahead, rest discarded",
         {beyondLookAhead + "\r\r\nnext\n"},
         {beyondLookAhead.substr(0, 70000), "next", kEnd},
         70000},
        {"carriage returns do not count", {"a\rb\rc\rd\n"}, {"abc", kEnd}, 3},
    };
    for (const auto& variant : variants()) {
        for (const auto& c : cases) {
            TestInput input(variant.kind, c.pieces);
            CommandReader reader(variant.open(input.readEnd()), c.maxLine);
            EXPECT_EQ(shown(readAll(reader)), shown(c.expected)) << variant.name << ": " << c.name;
        }
    }
}

TEST(CommandReader, NeverTakesBeyondTheLineFeed) {
    const std::string input = "first\nsecond\r\n\nfourth";
    const std::vector<std::pair<int, std::string>> readThenLeft = {
        {1, "second\r\n\nfourth"}, {2, "\nfourth"}, {3, "fourth"}};
    for (const auto& variant : variants()) {
        for (const auto& [lines, left] : readThenLeft) {
            TestInput in(variant.kind, {input});
            CommandReader reader(variant.open(in.readEnd()), kMaxLineBytes);
            for (int i = 0; i < lines; ++i) ASSERT_TRUE(reader.readCommandLine()) << variant.name;
            EXPECT_EQ(in.unread(), left) << variant.name << " after " << lines;
        }
    }
}

// What the look-ahead has seen tells whether the next line is there already;
// a part of a line is not a line, and reading one byte at a time sees nothing.
TEST(CommandReader, KnowsWhenAWholeNextLineIsAlreadyWaiting) {
    const std::vector<std::pair<std::string_view, std::vector<bool>>> cases = {
        {"pipe", {pipesArePeekedInto(), false, false}},
        {"regular file", {true, true, false}},  // holds every piece from the start
        {"byte path", {false, false, false}},
    };
    for (const auto& [kind, expected] : cases) {
        const std::string_view name = kind;  // clang before 16 captures no structured binding
        const auto& variant = *std::find_if(variants().begin(), variants().end(),
                                            [&](const Variant& v) { return v.name == name; });
        TestInput in(variant.kind, {"M|1|0\nM|2|0\nM|3", "|0\n"});
        CommandReader reader(variant.open(in.readEnd()), kMaxLineBytes);
        std::vector<bool> waiting;
        while (reader.readCommandLine()) waiting.push_back(reader.lineWaiting());
        EXPECT_EQ(waiting, expected) << name;
    }
}

// The limit as it stands, over the look-ahead path (the byte path reads the
// same line through the agent in the process tests).
TEST(CommandReader, OverlongLineIsCutAtTheLimitAndTheNextLineSurvives) {
    TestInput input(InputKind::Pipe, {std::string(3000000, 'A') + "\nRELEASE_ALL\n"});
    CommandReader reader(openInputSource(input.readEnd()), kMaxLineBytes);
    const Lines lines = readAll(reader);
    EXPECT_EQ(shown(lines), shown({std::string(kMaxLineBytes, 'A'), "RELEASE_ALL", kEnd}));
}

TEST(CommandReader, ReadErrorIsEndOfInputAndTheLineSoFarIsLost) {
    for (int failingCall : {1, 3}) {
        int calls = 0;
        CommandReader reader(std::make_unique<ByteSource>([&](uint8_t* d, size_t) -> ssize_t {
                                 if (++calls < failingCall) {
                                     *d = 'x';
                                     return 1;
                                 }
                                 errno = EIO;
                                 return -1;
                             }),
                             kMaxLineBytes);
        EXPECT_EQ(reader.readCommandLine(), std::nullopt) << failingCall;
    }
}

}  // namespace
}  // namespace kestrim
