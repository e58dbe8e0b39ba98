#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "input/key_tables.h"
#include "tool/mcp/key_names.h"
#include "tool/mcp/line_reader.h"
#include "tool/mcp/screen_space.h"
#include "tool/mcp/stillness.h"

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
