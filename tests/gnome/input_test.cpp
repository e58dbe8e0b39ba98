#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/gnome/gnome_test_session.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// GDK's modifier masks, as the recorder prints them.
constexpr int kShift = 1, kControl = 4, kAlt = 8, kButton1 = 256;

// Input as the tests' fullscreen GTK window receives it.
class GnomePointer : public GnomeTest {
protected:
    // After the agent: the seat has no keyboard to focus the window with
    // before. mutter places the window over the whole monitor a moment after
    // GTK has sized it: moves until one lands where it was sent.
    void SetUp() override {
        GnomeTest::SetUp();
        recorder = startRecorder(session);
        for (int attempt = 0; attempt < 50; ++attempt) {
            send({"A|0.5|0.5", "A|0|0"});
            while (auto line = recorder->nextLine(200ms))
                if (*line == "motion 0 0") return;
        }
        FAIL() << "the window never covered the monitor";
    }

    // The next event, the pointer's motions into the window aside.
    std::optional<std::string> nextEvent() { return recorder->nextLine(); }

    // Events up to the first that is `last`, `last` included.
    std::vector<std::string> eventsUpTo(const std::string& last) {
        std::vector<std::string> events;
        while (auto line = nextEvent()) {
            events.push_back(*line);
            if (*line == last) return events;
        }
        ADD_FAILURE() << "no " << last << " after " << testing::PrintToString(events);
        return events;
    }

    // The events of the commands sent, up to a move the recorder sees
    // whatever came before (of two: the pointer may be at either), the
    // marker's moves left out. mutter may merge the two, and drops motion
    // that comes while it looks again for the window under a pointer a
    // button has just let go: they go out again until one is seen.
    std::vector<std::string> eventsUpToMarker() {
        std::vector<std::string> events;
        for (int attempt = 0; attempt < 20; ++attempt) {
            send({"A|0|1", "A|1|0"});
            while (auto line = recorder->nextLine(500ms)) {
                if (*line == "motion 1279 0") {
                    while (!events.empty() && events.back() == "motion 0 719") events.pop_back();
                    return events;
                }
                if (*line != "motion 0 719") events.push_back(*line);
            }
        }
        ADD_FAILURE() << "the marker never came, after " << testing::PrintToString(events);
        return events;
    }

    std::unique_ptr<SessionClient> recorder;
};

// Moves land on logical pixels of the monitor, clamped to its edges.
TEST_F(GnomePointer, MovesLandOnLogicalPixelsWithinTheMonitor) {
    const struct {
        std::string line;
        std::string seen;
    } cases[] = {
        {"A|0.5|0.5", "motion 640 360"}, {"A|0|0", "motion 0 0"},           {"A|1|1", "motion 1279 719"},
        {"A|2|-1", "motion 1279 0"},     {"A|0.25|0.75", "motion 320 539"}, {"M|10|-20", "motion 330 519"},
        {"M|-5000|0", "motion 0 519"},   {"M|1e9|1e9", "motion 1279 719"},
    };
    for (const auto& c : cases) {
        send({c.line});
        EXPECT_EQ(nextEvent(), c.seen) << c.line;
    }
}

TEST_F(GnomePointer, ClicksDoubleClicksAndDragsPressTheButtonsWhereTheyAct) {
    send({"A|0.5|0.5|click", "C|right", "C|middle", "A|0|0|dbl", "A|0.5|0.5|down", "M|100|0", "C|left|up"});
    const std::string button1 = std::to_string(kButton1);
    const std::vector<std::string> expected{
        "motion 640 360",     "button 1 press 0",   "button 1 release " + button1,
        "button 3 press 0",   "button 3 release 1024", "button 2 press 0",
        "button 2 release 512", "motion 0 0",       "button 1 press 0",
        "button 1 release " + button1, "button 1 press 0", "button 1 double 0",
        "button 1 release " + button1, "motion 640 360", "button 1 press 0",
        "motion 740 360",     "button 1 release " + button1,
    };
    EXPECT_EQ(eventsUpToMarker(), expected);
}

// One wheel step for each 30 pixels, the rest carried while the direction
// holds; positive amounts scroll up and left, GTK's negative deltas.
TEST_F(GnomePointer, ScrollsOneWheelStepPerThirtyPixelsInEachDirection) {
    send({"A|0.5|0.5", "S|0|-60", "S|0|45", "S|0|15", "S|0|-29", "S|-10|0", "S|40|0", "S|-30|0"});
    const std::vector<std::string> expected{
        "motion 640 360",
        "scroll 0 1",  "scroll 0 1",   // two steps down
        "scroll 0 -1",                 // one step up, 15 carried
        "scroll 0 -1",                 // the carried 15 make a step
        "scroll -1 0",                 // -29 down: less than a step; -10 right: less than a step; 40 left
        "scroll 1 0",                  // -30 right
    };
    EXPECT_EQ(eventsUpToMarker(), expected);
}

// Keys as a GTK application receives them: the chords' modifiers held, each
// key on the keysym of the US layout.
TEST_F(GnomePointer, ChordsPressTheirModifiersAroundTheKey) {
    const struct {
        std::string chord;
        std::vector<std::string> presses;  // key presses and text committed, releases aside
    } cases[] = {
        {"K|a", {"commit 61"}},
        {"K|shift+a", {"key press Shift_L 0", "commit 41"}},
        {"K|SHIFT+1", {"key press Shift_L 0", "commit 21"}},
        {"K|ctrl+c", {"key press Control_L 0", "key press c " + std::to_string(kControl)}},
        {"K|ctrl+alt+DEL",
         {"key press Control_L 0", "key press Alt_L " + std::to_string(kControl),
          "key press Delete " + std::to_string(kControl | kAlt)}},
        {"K|shift+TAB", {"key press Shift_L 0", "key press ISO_Left_Tab " + std::to_string(kShift)}},
        {"K|F5", {"key press F5 0"}},
        {"K|PGDN", {"key press Page_Down 0"}},
        {"K|home", {"key press Home 0"}},
        {"K|LEFT", {"key press Left 0"}},
        {"K|esc", {"key press Escape 0"}},
        {"K|BKSP", {"key press BackSpace 0"}},
        {"K|RETURN", {"key press Return 0"}},
        {"K|=", {"commit 3d"}},
        {"K|'", {"commit 27"}},
    };
    send({"A|0.5|0.5"});
    ASSERT_EQ(nextEvent(), "motion 640 360");
    for (const auto& c : cases) {
        send({c.chord, "A|0.5|0.6"});
        std::vector<std::string> presses;
        while (auto line = nextEvent()) {
            if (line->starts_with("motion")) break;
            if (!line->starts_with("key release")) presses.push_back(*line);
        }
        EXPECT_EQ(presses, c.presses) << c.chord;
        send({"A|0.5|0.5"});
        EXPECT_EQ(nextEvent(), "motion 640 360");
    }
}

// Characters the layout has go by keysym; the others through GTK's input
// method (Control+Shift+U, the hex digits, space): Latin-1, Cyrillic, CJK
// and emoji alike, each committed once.
TEST_F(GnomePointer, TypesTextTheLayoutLacksThroughTheInputMethod) {
    send({"A|0.5|0.5"});
    ASSERT_EQ(nextEvent(), "motion 640 360");
    send({typeCommand("A\u00e9\u20ac \u0416\u4e2d\U0001F600~"), "A|0.5|0.6"});
    std::vector<std::string> commits;
    while (auto line = nextEvent()) {
        if (line->starts_with("motion")) break;
        if (line->starts_with("commit")) commits.push_back(*line);
    }
    const std::vector<std::string> expected{"commit 41",   "commit e9",   "commit 20ac",  "commit 20",
                                            "commit 416",  "commit 4e2d", "commit 1f600", "commit 7e"};
    EXPECT_EQ(commits, expected);
}

TEST_F(GnomePointer, ButtonsHeldAreReleasedWhenTheInputEnds) {
    send({"A|0.5|0.5|down", "C|right|down"});
    EXPECT_EQ(eventsUpTo("button 3 press " + std::to_string(kButton1)).size(), 3u);
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    std::vector<std::string> released{nextEvent().value_or(""), nextEvent().value_or("")};
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released[0].substr(0, 17), "button 1 release ");
    EXPECT_EQ(released[1].substr(0, 17), "button 3 release ");
}

// Keys as a terminal receives them: foot running cat, its lines in a file.
class GnomeKeyboard : public GnomeTest {
protected:
    void SetUp() override {
        GnomeTest::SetUp();
        ASSERT_TRUE(terminal.waitUntilTyping(*agent));
    }

    void expectTyped(std::initializer_list<std::string_view> lines, const std::string& expected) {
        send(lines);
        send({"K|RETURN"});
        EXPECT_EQ(terminal.take(expected.size()), expected);
    }

    Terminal terminal{session};
};

// Everything the US layout types, shifted or not, by keysym.
TEST_F(GnomeKeyboard, TypesWhatTheLayoutHas) {
    const std::string text = "The quick brown fox, 1 + 2 = 3; [ok] {\"yes\"} ~`|\\/?<>!@#$%^&*()_\tend";
    expectTyped({typeCommand(text)}, text + "\n");
}

TEST_F(GnomeKeyboard, ChordsHoldTheirModifiers) {
    expectTyped({"K|shift+a", "K|b", "K|shift+1"}, "Ab!\n");
    expectTyped({typeCommand("erased"), "K|ctrl+u", typeCommand("kept")}, "kept\n");
    expectTyped({"K|a", "K|BACKSPACE", "K|c"}, "c\n");
}

// Far more keys than mutter would queue for a terminal at once, in one command.
TEST_F(GnomeKeyboard, TypesLongTextsWhole) {
    std::string text;
    // In lines: a terminal takes at most 4095 characters a line.
    while (text.size() < 6000) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit;\n";
    expectTyped({typeCommand(text)}, text + "\n");
}

// Typing never holds up a way out.
TEST_F(GnomeKeyboard, AWayOutStopsALongTextAtOnce) {
    std::string text;
    while (text.size() < 60000) text += "The quick brown fox jumps over the lazy dog.\n";
    send({typeCommand(text)});
    EXPECT_FALSE(terminal.take(1).empty());
    agent->signal(SIGTERM);
    EXPECT_TRUE(agent->wait(3s));
    EXPECT_LT(terminal.take(text.size(), 1s).size(), text.size());
}

}  // namespace
}  // namespace kestrim::test
