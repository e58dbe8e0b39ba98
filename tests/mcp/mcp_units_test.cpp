#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "input/key_tables.h"
#include <thread>

#include "tool/mcp/argument_check.h"
#include "tool/mcp/json_rpc.h"
#include "tool/mcp/key_names.h"
#include "tool/mcp/line_reader.h"
#include "tool/mcp/screen_space.h"
#include "tool/mcp/screen_watch.h"
#include "tool/mcp/stillness.h"
#include "tool/mcp/stream_demands.h"
#include "tool/mcp/text_to_type.h"
#include "tool/mcp/tool_catalog.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

TEST(ImageLimits, FitsEveryDisplayInsideBothLimitsWithItsShapeAndNeverScalesUp) {
    const ImageLimits limits;
    struct Case {
        Size display, expected;
    };
    for (const auto& c : {Case{{1920, 1080}, {1429, 804}}, Case{{2560, 1600}, {1356, 847}},
                          Case{{4000, 500}, {1568, 196}}, Case{{1280, 800}, {1280, 800}}, Case{{1512, 982}, {1330, 864}},
                          Case{{5120, 2880}, {1429, 804}}}) {
        const Size fitted = limits.fit(c.display);
        EXPECT_EQ(fitted, c.expected) << c.display.width << "x" << c.display.height;
        EXPECT_TRUE(limits.admits(fitted));
        const double aspect = static_cast<double>(c.display.width) / c.display.height;
        EXPECT_NEAR(fitted.width, fitted.height * aspect, aspect + 1);
    }
    EXPECT_FALSE(limits.admits({1569, 100}));
    EXPECT_FALSE(limits.admits({1500, 767}));
}

// The screenshot's size follows the display alone: the agent's frame at the
// capture scale when it fits, so frames need no scaling again.
TEST(ImageLimits, ScreenshotSizeIsTheAgentsFrameWhenItFits) {
    struct Case {
        Size display;
        ImageLimits limits;
        Size expected;
    };
    for (const auto& c : {Case{{1920, 1080}, {}, {1424, 804}}, Case{{1024, 768}, {}, {1024, 768}},
                          Case{{1366, 768}, {}, {1360, 768}}, Case{{1920, 1080}, {.maxEdge = 400}, {400, 225}},
                          Case{{3840, 2160}, {}, {1429, 804}}}) {
        EXPECT_EQ(screenshotSizeFor(c.display, c.limits), c.expected) << c.display.width << "x" << c.display.height;
        EXPECT_TRUE(c.limits.admits(screenshotSizeFor(c.display, c.limits)));
    }
}

TEST(ImageLimits, CaptureScaleStopsAtTheAgentsSmallest) {
    EXPECT_NEAR(captureScaleFor({1920, 1080}, {}), std::sqrt(1.15e6 / (1920.0 * 1080)), 1e-9);
    EXPECT_EQ(captureScaleFor({1024, 768}, {}), 1.0);
    EXPECT_EQ(captureScaleFor({3840, 2160}, {}), 0.4);
    EXPECT_EQ(captureScaleFor({1920, 1080}, {.maxEdge = 400}), 0.4);
}

// Every screenshot pixel goes to a display point and comes back, to within
// the pixel the frame's rounding loses, from the pointer position a frame of
// the screenshot's size reports for that point.
TEST(ScreenSpace, PointerPositionsMapBackToThePixelsMovedTo) {
    for (const auto& [display, image] : {std::pair{Size{1920, 1080}, Size{1424, 804}},
                                         std::pair{Size{1366, 768}, Size{1360, 768}},
                                         std::pair{Size{1920, 1080}, Size{400, 225}}}) {
        const ScreenSpace space(display, image);
        for (int x = 0; x < image.width; ++x) {
            const double point = std::round(space.fractionX(x) * (display.width - 1));
            const int reported = static_cast<int>(std::round((image.width - 1) * point / display.width));
            ASSERT_LE(std::abs(space.pointerX(reported, image.width) - x), 1) << display.width << " -> " << x;
        }
        EXPECT_EQ(space.pointerX(image.width - 1, image.width), image.width - 1);
        EXPECT_EQ(space.fractionY(0), 0.0);
        EXPECT_EQ(space.fractionY(image.height - 1), 1.0);
    }
}

TEST(KeyNames, TakesChordsAliasesAndSequences) {
    const std::vector<std::pair<std::string, KeyChords>> cases = {
        {"ctrl+shift+t", {"CTRL+SHIFT+T"}},
        {"Return", {"RETURN"}},
        {"alt+F4", {"ALT+F4"}},
        {"super_l+L  Page_Up\tesc", {"CMD+L", "PGUP", "ESC"}},
        {"cmd+BackSpace Delete ArrowLeft next", {"CMD+BACKSPACE", "DELETE", "LEFT", "PGDN"}},
        {"shift+= ctrl+minus", {"SHIFT+=", "CTRL+MINUS"}},
    };
    for (const auto& [keys, chords] : cases) {
        const auto parsed = parseKeyChords(keys);
        ASSERT_TRUE(std::holds_alternative<KeyChords>(parsed)) << keys;
        EXPECT_EQ(std::get<KeyChords>(parsed), chords) << keys;
    }
}

TEST(KeyNames, RefusesWhatTheAgentWouldSkipSilently) {
    for (const char* keys : {"ctrl+hyper", "ctrl+", "+a", "  ", "ctrl+shift+alt+cmd+a+b+c", "ctrl|c", "é"}) {
        const auto parsed = parseKeyChords(keys);
        ASSERT_TRUE(std::holds_alternative<KeyNameError>(parsed)) << keys;
    }
    EXPECT_NE(std::get<KeyNameError>(parseKeyChords("ctrl+hyper")).message.find("\"hyper\""), std::string::npos);
    EXPECT_NE(std::get<KeyNameError>(parseKeyChords("ctlr+c")).message.find("did you mean ctrl"), std::string::npos);
}

// The aliases stand for names of the agent's own tables, so a chord made of
// them is pressed whole.
TEST(KeyNames, EveryAliasNamesAKeyOfTheAgent) {
    const KeyTables agent;
    for (const auto& [alias, name] : keyAliases())
        EXPECT_TRUE(agent.keyCode(name) || agent.modifier(name)) << alias << " stands for " << name;
}

using Action = Stillness::Next::Action;

// A still screen: the keyframe is asked for so that its answer lands as the
// quiet period ends, and only that answer makes it still.
TEST(Stillness, StillOnlyOnceAKeyframeAskedNearTheEndShowsNoChange) {
    const TimePoint t0;
    const std::vector<uint8_t> a{1, 2};
    Stillness stillness(t0, milliseconds(300), Stillness::Until::Still, a);
    const auto latency = microseconds(20000);
    EXPECT_EQ(stillness.next(t0, latency).action, Action::Wait);
    EXPECT_EQ(stillness.next(t0, latency).until, t0 + milliseconds(280));
    stillness.onFrame(a, t0 + milliseconds(100), false);  // a repaint of the same pixels
    EXPECT_EQ(stillness.next(t0 + milliseconds(280), latency).action, Action::AskKeyframe);
    stillness.asked(t0 + milliseconds(280), milliseconds(50));
    // A gap in frames is no stillness: with the answer missing it waits, however long.
    EXPECT_EQ(stillness.next(t0 + seconds(5), latency).action, Action::Wait);
    EXPECT_FALSE(stillness.next(t0 + seconds(5), latency).until);
    stillness.onFrame(a, t0 + milliseconds(295), true);
    EXPECT_EQ(stillness.next(t0 + milliseconds(295), latency).until, t0 + milliseconds(300));
    EXPECT_EQ(stillness.next(t0 + milliseconds(300), latency).action, Action::Still);
    EXPECT_FALSE(stillness.changed());
}

// An answer that comes late means the agent was stuck and saw nothing of
// the screen meanwhile, however alike the pixels before and after: the
// period starts again from it.
TEST(Stillness, ALateAnswerStartsThePeriodAgain) {
    const TimePoint t0;
    const std::vector<uint8_t> a{1};
    const auto latency = microseconds(10000);
    Stillness stillness(t0, milliseconds(300), Stillness::Until::Still, a);
    stillness.asked(t0 + milliseconds(290), milliseconds(50));
    stillness.onFrame(a, t0 + milliseconds(900), true);
    EXPECT_EQ(stillness.next(t0 + milliseconds(900), latency).until, t0 + milliseconds(1190));
    stillness.asked(t0 + milliseconds(1190), milliseconds(50));
    stillness.onFrame(a, t0 + milliseconds(1200), true);
    EXPECT_EQ(stillness.next(t0 + milliseconds(1200), latency).action, Action::Still);
    EXPECT_FALSE(stillness.changed());
}

TEST(Stillness, AChangeRestartsThePeriodAndVoidsAnAnswerAskedBeforeIt) {
    const TimePoint t0;
    const std::vector<uint8_t> a{1}, b{2}, c{3};
    const auto latency = microseconds(10000);
    Stillness stillness(t0, milliseconds(300), Stillness::Until::Still, a);
    stillness.asked(t0 + milliseconds(280), milliseconds(50));
    stillness.onFrame(b, t0 + milliseconds(290), false);
    stillness.onFrame(b, t0 + milliseconds(295), true);  // answers, but was asked before the change
    EXPECT_EQ(stillness.next(t0 + milliseconds(300), latency).until, t0 + milliseconds(580));
    EXPECT_EQ(stillness.next(t0 + milliseconds(580), latency).action, Action::AskKeyframe);
    stillness.asked(t0 + milliseconds(580), milliseconds(50));
    stillness.onFrame(c, t0 + milliseconds(600), true);  // the answer itself shows a change
    EXPECT_EQ(stillness.next(t0 + milliseconds(600), latency).until, t0 + milliseconds(890));
    stillness.onFrame(a, t0 + milliseconds(700), false);  // back as it was: still a change seen
    EXPECT_TRUE(stillness.changed());
}

TEST(Stillness, UntilChangeWaitsForAChangeBeforeThePeriodStarts) {
    const TimePoint t0;
    const std::vector<uint8_t> a{1}, b{2};
    const auto latency = microseconds(10000);
    Stillness stillness(t0, milliseconds(300), Stillness::Until::Change, a);
    stillness.onFrame(a, t0 + milliseconds(50), false);
    EXPECT_EQ(stillness.next(t0 + seconds(2), latency).action, Action::Wait);
    EXPECT_FALSE(stillness.next(t0 + seconds(2), latency).until);
    stillness.onFrame(b, t0 + seconds(2), false);
    EXPECT_EQ(stillness.next(t0 + seconds(2), latency).until, t0 + seconds(2) + milliseconds(290));
    EXPECT_TRUE(stillness.changed());
}

// Nesting is refused as it is read, before anything deep is built; ids
// come back as they were written.
TEST(JsonRpc, ReadsMessagesWithinTheDepthAndKeepsIdsAsWritten) {
    const auto deep = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const auto answer = [](const Incoming& in) { return std::get<ErrorReply>(in.messages.front()).message; };
    EXPECT_NE(answer(readIncoming(deep(100000))).find("nested deeper than 64"), std::string::npos);
    EXPECT_NE(answer(readIncoming("{\"a\":" + deep(64) + "}")).find("nested deeper"), std::string::npos);
    const Incoming fine = readIncoming(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + deep(60) + "}}");
    EXPECT_EQ(std::get<Request>(fine.messages.front()).method, "ping");

    for (const std::string id : {"18446744073709551616", "1e2", "-0.25", "7", "\"x\""}) {
        const Incoming in = readIncoming(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
        EXPECT_EQ(resultMessage(*std::get<Request>(in.messages.front()).id, json::object()),
                  R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})");
    }
    // A repeated id is the last one written, as its value is, in a lone message and in a batch.
    for (const std::string message : {R"({"jsonrpc":"2.0","id":1e2,"id":18446743074709551616,"method":"a"})",
                                      R"([{"jsonrpc":"2.0","id":1e2,"method":"a","id":7}])"}) {
        const RequestId id = *std::get<Request>(readIncoming(message).messages.front()).id;
        EXPECT_EQ(json::parse(resultMessage(id, json::object()))["id"], id.value) << message;
    }
    const Incoming batch = readIncoming(R"([{"jsonrpc":"2.0","id":1e1,"method":"a"},{"jsonrpc":"2.0","method":"b"},3])");
    ASSERT_TRUE(batch.batch);
    ASSERT_EQ(batch.messages.size(), 3u);
    EXPECT_EQ(std::get<Request>(batch.messages[0]).id->text, "1e1");
    EXPECT_TRUE(std::get<Request>(batch.messages[1]).isNotification());
    EXPECT_TRUE(std::holds_alternative<ErrorReply>(batch.messages[2]));
    EXPECT_FALSE(readIncoming("[]").batch);
}

TEST(TextToType, OneReturnALineBreakAndNothingThatCannotBeTyped) {
    const struct {
        std::string text, typed, said;
    } cases[] = {
        {"a\r\nb\rc\n", "a\nb\rc\n", "typed 6 characters"},
        {std::string("x\0y", 3) + "\x1b\x07\x7f", "xy", "typed 2 characters; skipped 4 that cannot be typed (U+0000, U+001B, U+0007, U+007F)"},
        {"\xc2\x85\xef\xb7\x90\xef\xbf\xbe\t\b", "\t\b", "typed 2 characters; skipped 3 that cannot be typed (U+0085, U+FDD0, U+FFFE)"},
        {"\xe6\x97\xa5\xf0\x9f\x98\x80", "\xe6\x97\xa5\xf0\x9f\x98\x80", "typed 2 characters"},
        {"\x1b", "", "typed 0 characters; skipped 1 that cannot be typed (U+001B)"},
    };
    for (const auto& c : cases) {
        const TextToType typing = prepareTyping(c.text);
        EXPECT_EQ(typing.text, c.typed);
        EXPECT_EQ(describeTyping(typing), c.said);
    }
}

TEST(ArgumentCheck, SaysWhatIsWrongWithIntegersAsIntegers) {
    const ToolDefinition& click = *findTool("click", false);
    const struct {
        const char* arguments;
        const char* problem;
    } cases[] = {
        {R"({"x":-1.0,"y":2})", "x must be at least 0, not -1"},
        {R"({"x":1.5,"y":2})", "x must be an integer, not 1.5"},
        {R"({"x":1,"y":2,"count":4.0})", "count must be at most 3, not 4"},
        {R"({"x":1,"y":2,"modifiers":["ctrl","ctrl"]})", "modifiers names \"ctrl\" twice"},
        {R"({"x":1,"y":2,"modifiers":"ctrl"})", "modifiers must be an array, not \"ctrl\""},
        {R"({"x":1})", "click needs y"},
    };
    for (const auto& c : cases) EXPECT_EQ(argumentProblem(click, json::parse(c.arguments)), c.problem) << c.arguments;
    EXPECT_FALSE(argumentProblem(click, json::parse(R"({"x":3.0,"y":0,"modifiers":["shift","super"]})")));
    EXPECT_FALSE(findTool("click", true));
    EXPECT_EQ(shownValue(json(1e20)), "1e+20");
}

// Several keyframes asked before one frame are answered by it, with the last
// number; a frame of an earlier number answers nothing asked later.
TEST(ScreenWatch, AFrameAnswersTheKeyframesAskedUpToItsNumber) {
    EXPECT_TRUE(ScreenWatch::answersKeyframe(7, 7));
    EXPECT_TRUE(ScreenWatch::answersKeyframe(9, 7));
    EXPECT_FALSE(ScreenWatch::answersKeyframe(6, 7));
    EXPECT_FALSE(ScreenWatch::answersKeyframe(0, 7));
    EXPECT_TRUE(ScreenWatch::answersKeyframe(2, 65534));  // round the ring
    EXPECT_FALSE(ScreenWatch::answersKeyframe(65534, 2));

    ScreenWatch watch;
    CancelToken cancel;
    const uint16_t asked = watch.nextKeyframeNumber();
    std::thread agent([&] {
        watch.onFrame({.width = 16, .height = 16, .jpeg = {1}}, Clock::now());
        watch.onFrame({.width = 16, .height = 16, .jpeg = {2}, .answerNumber = asked}, Clock::now());
    });
    const auto answer = watch.waitForAnswer(asked, Clock::now() + std::chrono::seconds(10), cancel);
    agent.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->frame->jpeg, std::vector<uint8_t>{2});
    EXPECT_EQ(answer->sequence, 2u);
}

TEST(ScreenWatch, AWaitEndsWhenTheAgentIsLostOrTheCallCancelled) {
    ScreenWatch watch;
    CancelToken cancel;
    std::thread canceller([&] { cancel.cancel(); });
    EXPECT_THROW(watch.waitForFrameAfter(0, Clock::now() + std::chrono::seconds(10), cancel), Cancelled);
    canceller.join();
    CancelToken other;
    std::thread loser([&] { watch.onLost("the display has gone away"); });
    try {
        watch.waitForText(0, "CLIP|", Clock::now() + std::chrono::seconds(10), other);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "the display has gone away");
    }
    loser.join();
}

// The stream runs at the most anyone asks; a lingering demand keeps it so
// until its time, and a STREAM line goes only when that changes.
TEST(StreamDemands, TheMostAskedWinsAndALingeringDemandLastsItsTime) {
    std::vector<std::string> sent;
    StreamDemands demands([&](const client::CommandLine& line) { sent.push_back(line.text()); });
    const TimePoint t0;
    {
        const StreamDemands::Hold warm(demands, {2, 80, 0.75});
        {
            const StreamDemands::Hold view(demands, {30, 80, 1.0});
            demands.linger({30, 80, 1.0}, t0 + std::chrono::seconds(1));
        }
        demands.expire(t0 + std::chrono::milliseconds(500));
        demands.expire(t0 + std::chrono::seconds(1));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"STREAM|2|80|0.75", "STREAM|30|80|1", "STREAM|2|80|0.75",
                                              "STREAM|0|0|0.4"}));
}

TEST(LineReader, SplitsLinesAndSkipsOnesOverTheLimit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = "first\r\n" + std::string(100, 'x') + "\nthird\nlast without feed";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    LineReader reader(fds[0], 32);
    const auto first = reader.next(), longOne = reader.next(), third = reader.next(), last = reader.next();
    ASSERT_TRUE(first && longOne && third && last);
    EXPECT_EQ(first->text, "first");
    EXPECT_TRUE(longOne->tooLong);
    EXPECT_EQ(third->text, "third");
    EXPECT_FALSE(third->tooLong);
    EXPECT_EQ(last->text, "last without feed");
    EXPECT_FALSE(reader.next());
    close(fds[0]);
}

}  // namespace
}  // namespace kestrim::tool::mcp
