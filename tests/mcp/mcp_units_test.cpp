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

TEST(Stillness, OnlyFramesThatDifferCountAsChanges) {
    Stillness stillness(milliseconds(300));
    const TimePoint t0;
    const std::vector<uint8_t> a{1, 2}, b{3};
    EXPECT_FALSE(stillness.onFrame(a, t0));
    EXPECT_EQ(stillness.stillAt(), t0 + milliseconds(300));
    EXPECT_FALSE(stillness.onFrame(a, t0 + milliseconds(200)));  // the same pixels again
    EXPECT_EQ(stillness.stillAt(), t0 + milliseconds(300));
    EXPECT_FALSE(stillness.changed());
    EXPECT_TRUE(stillness.onFrame(b, t0 + milliseconds(250)));
    EXPECT_EQ(stillness.stillAt(), t0 + milliseconds(550));
    EXPECT_TRUE(stillness.onFrame(a, t0 + milliseconds(400)));  // back as it was: still a change seen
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
