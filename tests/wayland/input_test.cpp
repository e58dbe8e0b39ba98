#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base64.h"
#include "tests/wayland/wayland_test_session.h"

namespace kestrim::test {
namespace {

std::string typeCommand(std::string_view utf8) { return "T|" + base64::encode(utf8); }

// The pointer as a fullscreen window of the tests' own receives it.
class WaylandPointer : public WaylandTest {
protected:
    void SetUp() override {
        WaylandTest::SetUp();
        ASSERT_EQ(recorder->nextLine(), "ready 1280 720");
        ASSERT_TRUE(sway.waitForFocus("kestrim-recorder"));
    }

    // The next event but the pointer's entering the window, which comes
    // wherever the compositor's pointer was when the window appeared.
    std::optional<std::string> nextEvent() {
        auto line = recorder->nextLine();
        while (line && line->starts_with("enter ")) line = recorder->nextLine();
        return line;
    }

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

    // A move the recorder will see whatever came before, to end a sequence with.
    std::vector<std::string> eventsUpToMarker() {
        send({"A|0|1", "A|1|0"});
        return eventsUpTo("motion 1279 0");
    }

    std::unique_ptr<SessionClient> recorder = sway.start({sway.install(KESTRIM_POINTER_RECORDER)});
};

TEST_F(WaylandPointer, MovesLandOnLogicalPixelsOfTheOutput) {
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

TEST_F(WaylandPointer, ClicksAndDragsPressTheButtonsWhereTheyAct) {
    const std::string left = std::to_string(BTN_LEFT), right = std::to_string(BTN_RIGHT),
                      middle = std::to_string(BTN_MIDDLE);
    send({"A|0.5|0.5|click", "C|right", "C|middle", "A|0|0|dbl", "A|0.5|0.5|down", "M|100|0", "C|left|up"});
    const auto events = eventsUpToMarker();
    const std::vector<std::string> expected{
        "motion 640 360",         "button " + left + " 1",   "button " + left + " 0",   "button " + right + " 1",
        "button " + right + " 0", "button " + middle + " 1", "button " + middle + " 0", "motion 0 0",
        "button " + left + " 1",  "button " + left + " 0",   "button " + left + " 1",   "button " + left + " 0",
        "motion 640 360",         "button " + left + " 1",   "motion 740 360",          "button " + left + " 0",
        "motion 0 719",           "motion 1279 0",
    };
    EXPECT_EQ(events, expected);
}

// Pixels go out as they are, and a wheel step for each 30 pixels with the
// rest carried; positive amounts scroll up and left, negative axis values
// on Wayland.
TEST_F(WaylandPointer, ScrollsInPixelsAndWheelSteps) {
    send({"S|0|-60", "S|0|45", "S|0|15", "S|-10|0", "S|40|0"});
    const auto events = eventsUpToMarker();
    const std::vector<std::string> expected{
        "discrete 0 2",  "axis 0 60",   // two steps down
        "discrete 0 -1", "axis 0 -45",  // one step up, 15 carried
        "discrete 0 -1", "axis 0 -15",  // the carried 15 make a step
        "axis 1 10",                    // less than a step right
        "discrete 1 -1", "axis 1 -40",  // the other way: nothing carried
        "motion 0 719",  "motion 1279 0",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(WaylandPointer, ButtonsHeldAreReleasedWhenTheInputEnds) {
    send({"A|0.5|0.5|down", "C|right|down"});
    EXPECT_EQ(eventsUpTo("button " + std::to_string(BTN_RIGHT) + " 1").size(), 3u);
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    std::vector<std::string> released{nextEvent().value_or(""), nextEvent().value_or("")};
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"button " + std::to_string(BTN_LEFT) + " 0",
                                                  "button " + std::to_string(BTN_RIGHT) + " 0"}));
}

// Keys as a terminal receives them: foot running cat, its lines in a file.
class WaylandKeyboard : public WaylandTest {
protected:
    void SetUp() override {
        WaylandTest::SetUp();
        ASSERT_TRUE(sway.waitForFocus("foot"));
    }

    // Sends the commands, then a line feed, and waits until cat wrote as
    // many bytes as `expected` has, or stopped writing; then compares.
    void expectTyped(std::initializer_list<std::string_view> lines, const std::string& expected) {
        send(lines);
        send({"K|RETURN"});
        std::string content;
        auto lastChange = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - lastChange < std::chrono::seconds(10)) {
            std::ifstream file(output);
            std::stringstream read;
            read << file.rdbuf();
            if (read.str().size() != content.size()) lastChange = std::chrono::steady_clock::now();
            content = read.str();
            if (content.size() >= consumed + expected.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(content.substr(std::min(consumed, content.size())), expected);
        consumed = content.size();
    }

    std::string output = sway.directory() + "/typed";
    size_t consumed = 0;
    std::unique_ptr<SessionClient> terminal = sway.start({"foot", "--app-id=foot", "sh", "-c", "cat > " + output});
};

TEST_F(WaylandKeyboard, TypesAnyUnicodeText) {
    const std::string_view texts[] = {
        "The quick brown fox, 1 + 2 = 3; [ok] {\"yes\"} ~`|\\/?<>!@#$%^&*()_",
        "caf\u00e9 na\u00efve \u00df \u20ac \u00bd \u0141\u00f3d\u017a \u03b1\u03b2\u03b3 \u0416",
        "\U0001F600\U0001F680 \u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd",
        "tab\there",
    };
    for (const auto text : texts) expectTyped({typeCommand(text)}, std::string(text) + "\n");
}

// Far more keys than the connection's buffer holds, in one command.
TEST_F(WaylandKeyboard, TypesLongTextsWhole) {
    std::string text;
    // In lines: a terminal takes at most 4095 characters a line.
    while (text.size() < 6000) text += "Lorem ipsum dolor sit amet, caf\u00e9 \u20ac \U0001F600;\n";
    expectTyped({typeCommand(text)}, text + "\n");
}

// Typing goes at a pace applications follow, but never holds up a way out.
TEST_F(WaylandKeyboard, AWayOutStopsALongTextAtOnce) {
    std::string text;
    while (text.size() < 60000) text += "The quick brown fox jumps over the lazy dog.\n";
    send({typeCommand(text)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto typedBytes = [&] {
        std::error_code missing;
        const auto size = std::filesystem::file_size(output, missing);
        return missing ? 0 : size;
    };
    while (typedBytes() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    agent->signal(SIGTERM);
    EXPECT_TRUE(agent->wait(std::chrono::seconds(3)));
    EXPECT_LT(typedBytes(), text.size());
}

// More distinct characters than the keymap's spare keys hold: the keymap is
// replaced between characters, and none is lost or wrong.
TEST_F(WaylandKeyboard, TypesTextNeedingMoreKeysymsThanOneKeymapHolds) {
    std::string text;
    for (char32_t c = 0x4e00; c < 0x4e00 + 300; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        if (c % 7 == 0) text += "a\u4e00";  // keys typed before come back between replacements
    }
    expectTyped({typeCommand(text)}, text + "\n");
    expectTyped({typeCommand(text)}, text + "\n");
}

// Chords hold their modifiers as the compositor's clients see them: Shift
// makes capitals, Control+U erases the line in the terminal.
TEST_F(WaylandKeyboard, ChordsUseTheKeymapsModifiers) {
    expectTyped({"K|shift+a", "K|b", "K|shift+1"}, "Ab!\n");
    expectTyped({typeCommand("erased"), "K|ctrl+u", typeCommand("kept")}, "kept\n");
    expectTyped({"K|a", "K|BACKSPACE", "K|c"}, "c\n");
    // Keys left down shape what comes next, until let go.
    expectTyped({"K|shift|down", "K|a", "K|1", "K|shift|up", "K|b"}, "A!b\n");
}

// The keypad's keys are keys of the agent's keymap, not the main block's.
TEST_F(WaylandKeyboard, KeypadKeysTypeTheirCharacters) {
    expectTyped({"K|KP1", "K|KP0", "K|KPPLUS", "K|KPMINUS", "K|KPMULTIPLY", "K|KPDIVIDE", "K|KPDECIMAL", "K|KP9"},
                "10+-*/.9\n");
}

// Each command from an agent of its own, as the kestrim tool sends them: the
// seat gains and loses the agent's keyboard every time, and nothing is lost.
TEST(WaylandKeyboardOfShortLivedAgents, LoseNoKey) {
    SwaySession sway;
    const std::string output = sway.directory() + "/typed", agentPath = sway.agentCommand(KESTRIM_AGENT);
    auto terminal = sway.start({"foot", "--app-id=foot", "sh", "-c", "cat > " + output});
    ASSERT_TRUE(sway.waitForFocus("foot"));
    for (const char* line : {"one", "two", "three"}) {
        for (const std::string& command : {typeCommand(line), std::string("K|return")}) {
            AgentProcess agent(agentPath, sway.agentOptions());
            agent.writeLine(command);
            EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
        }
    }
    std::string content;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (content.size() < 14 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(output);
        content.assign(std::istreambuf_iterator<char>(file), {});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(content, "one\ntwo\nthree\n");
}

}  // namespace
}  // namespace kestrim::test
