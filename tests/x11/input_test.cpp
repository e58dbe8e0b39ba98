#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/event_recorder.h"
#include "tests/x11/x11_fixtures.h"
#include "tests/x11/x_client.h"

namespace kestrim::test {
namespace {

using Events = std::vector<ReceivedEvent>;

bool isKey(const ReceivedEvent& e, int type, KeySym plain) { return e.type == type && e.plainKeysym == plain; }

Events ofTypes(const Events& events, std::initializer_list<int> types) {
    Events out;
    for (const auto& e : events)
        for (int t : types)
            if (e.type == t) out.push_back(e);
    return out;
}

// The agent on a private 1024x768 X server, with a client window of the
// test's own taking every input event.
class X11Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.skipAnnouncements());
    }

    void send(std::initializer_list<std::string_view> lines) {
        for (auto line : lines) agent.writeLine(line);
    }

    // The pointer where xdotool finds it.
    std::pair<int, int> pointer() {
        const std::string command = "DISPLAY=" + server.display() + " xdotool getmouselocation --shell";
        FILE* pipe = popen(command.c_str(), "r");
        int x = -1, y = -1;
        char line[128];
        while (pipe && fgets(line, sizeof line, pipe)) {
            std::sscanf(line, "X=%d", &x);
            std::sscanf(line, "Y=%d", &y);
        }
        if (pipe) pclose(pipe);
        return {x, y};
    }

    // Waits until xdotool finds the pointer at `at`.
    bool pointerReaches(std::pair<int, int> at) {
        for (int i = 0; i < 500; ++i) {
            if (pointer() == at) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the pointer is at " << pointer().first << "," << pointer().second;
        return false;
    }

    // Moves there and waits until the window saw it.
    void moveTo(double fx, double fy, int x, int y) {
        agent.writeLine("A|" + std::to_string(fx) + "|" + std::to_string(fy));
        recorder.waitFor([&](const ReceivedEvent& e) { return e.type == MotionNotify && e.x == x && e.y == y; });
        recorder.clear();
    }

    // Sent after the commands under test: once its release arrives, every
    // event of those commands has arrived too.
    Events eventsUpToMarker() {
        agent.writeLine("K|F12");
        return recorder.waitFor([](const ReceivedEvent& e) { return isKey(e, KeyRelease, XK_F12); });
    }

    Xvfb server{1024, 768};
    EventRecorder recorder{server.display()};
    AgentProcess agent{KESTRIM_AGENT, {.environment = {server.environment()}}};
};

TEST_F(X11Input, AbsoluteMovesReachTheCornersAndTheCentre) {
    const struct {
        std::string line;
        std::pair<int, int> at;
    } cases[] = {
        {"A|0|0", {0, 0}}, {"A|1|1", {1023, 767}}, {"A|0.5|0.5", {512, 384}}, {"A|2|-1", {1023, 0}}, {"A|1|0", {1023, 0}},
    };
    for (const auto& c : cases) {
        agent.writeLine(c.line);
        agent.writeLine("A|0.25|0.25");  // moves away again, so each case moves
        recorder.waitFor([](const ReceivedEvent& e) { return e.type == MotionNotify && e.x == 256 && e.y == 192; });
        bool seen = false;
        for (const auto& e : recorder.events())
            seen = seen || (e.type == MotionNotify && std::pair{e.x, e.y} == c.at);
        EXPECT_TRUE(seen) << c.line;
        recorder.clear();
    }
    agent.writeLine("A|0.5|0.5");
    recorder.waitFor([](const ReceivedEvent& e) { return e.type == MotionNotify && e.x == 512; });
    EXPECT_EQ(pointer(), (std::pair{512, 384}));
}

TEST_F(X11Input, RelativeMovesStayOnTheDisplay) {
    moveTo(0, 0, 0, 0);
    send({"M|10|10", "M|-50|0", "M|5000|0", "M|0|5000", "M|1e9|-1e9"});
    recorder.waitFor([](const ReceivedEvent& e) { return e.type == MotionNotify && e.x == 1023 && e.y == 0; });
    std::vector<std::pair<int, int>> path;
    for (const auto& e : recorder.events()) path.emplace_back(e.x, e.y);
    EXPECT_EQ(path, (std::vector<std::pair<int, int>>{{10, 10}, {0, 10}, {1023, 10}, {1023, 767}, {1023, 0}}));
    EXPECT_EQ(pointer(), (std::pair{1023, 0}));
}

// The agent's own moves tell it where the pointer is while they come in a
// burst; a pointer moved by another client, or held back by a grab, between
// commands is still where a relative move starts.
TEST_F(X11Input, RelativeMovesStartWhereAnotherClientOrAGrabLeftThePointer) {
    moveTo(0.5, 0.5, 512, 384);
    ASSERT_EQ(system(("DISPLAY=" + server.display() + " xdotool mousemove --sync 100 100").c_str()), 0);
    agent.writeLine("M|10|10");
    EXPECT_TRUE(pointerReaches({110, 110}));

    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(d);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window pen = XCreateWindow(d, DefaultRootWindow(d), 300, 300, 200, 200, 0, CopyFromParent, InputOnly,
                                     CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(d, pen);
    XSync(d, False);
    ASSERT_EQ(XGrabPointer(d, pen, False, 0, GrabModeAsync, GrabModeAsync, pen, None, CurrentTime), GrabSuccess);
    XSync(d, False);
    agent.writeLine("M|1000|0");
    EXPECT_TRUE(pointerReaches({499, 300}));
    agent.writeLine("M|-10|0");
    EXPECT_TRUE(pointerReaches({489, 300}));
    XCloseDisplay(d);
}

// Moves that wait in the input together leave for the server together: a
// few writes for a burst, not one a move.
TEST_F(X11Input, ABurstOfMovesLeavesInAFewWrites) {
    moveTo(0.5, 0.5, 512, 384);
    const long before = agent.writeSystemCalls();
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += i % 2 ? "M|-1|0\n" : "M|1|0\n";
    agent.write(burst + "M|10|10\n");
    EXPECT_TRUE(pointerReaches({522, 394}));
    EXPECT_LT(agent.writeSystemCalls() - before, 200);
}

TEST_F(X11Input, ADragCarriesTheHeldButtonsMask) {
    moveTo(0.5, 0.5, 512, 384);
    send({"C|left|down", "M|5|5", "C|left|up", "M|5|5"});
    const Events events =
        recorder.waitFor([](const ReceivedEvent& e) { return e.type == MotionNotify && e.x == 522 && e.y == 394; });
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, ButtonPress);
    EXPECT_EQ(events[0].button, 1u);
    EXPECT_EQ(events[1].type, MotionNotify);
    EXPECT_EQ(std::pair(events[1].x, events[1].y), (std::pair{517, 389}));
    EXPECT_TRUE(events[1].state & Button1Mask);
    EXPECT_EQ(events[2].type, ButtonRelease);
    EXPECT_FALSE(events[3].state & Button1Mask);
}

TEST_F(X11Input, ClicksPressAndReleaseTheirButtonAtThePointer) {
    moveTo(0.5, 0.5, 512, 384);
    const struct {
        std::string line;
        std::vector<std::pair<int, unsigned>> events;
    } cases[] = {
        {"C|right", {{ButtonPress, 3}, {ButtonRelease, 3}}},
        {"C", {{ButtonPress, 1}, {ButtonRelease, 1}}},
        {"C|middle|dbl", {{ButtonPress, 2}, {ButtonRelease, 2}, {ButtonPress, 2}, {ButtonRelease, 2}}},
    };
    for (const auto& c : cases) {
        agent.writeLine(c.line);
        std::vector<std::pair<int, unsigned>> got;
        for (const auto& e : ofTypes(eventsUpToMarker(), {ButtonPress, ButtonRelease, MotionNotify})) {
            got.emplace_back(e.type, e.button);
            EXPECT_EQ(std::pair(e.x, e.y), (std::pair{512, 384})) << c.line;
        }
        EXPECT_EQ(got, c.events) << c.line;
        recorder.clear();
    }
}

TEST_F(X11Input, ScrollAmountsBecomeWheelClicksWithTheRemainderCarried) {
    moveTo(0.5, 0.5, 512, 384);
    const struct {
        std::vector<std::string_view> lines;
        std::vector<unsigned> buttons;
    } cases[] = {
        {{"S|0|30"}, {4}},                       // up
        {{"S|0|-60"}, {5, 5}},                   // down
        {{"S|30|0"}, {6}},                       // left
        {{"S|-45|0"}, {7}},                      // right, 15 carried
        {{"S|-15|0"}, {7}},                      // the carried 15 completes a click
        {{"S|0|10", "S|0|10", "S|0|10"}, {4}},   // small amounts still scroll
        {{"S|0|20", "S|0|-20"}, {}},             // a change of direction drops the rest
        {{"S|-2000|0"}, std::vector<unsigned>(66, 7)},
    };
    for (const auto& c : cases) {
        for (auto line : c.lines) agent.writeLine(line);
        std::vector<unsigned> presses;
        for (const auto& e : eventsUpToMarker()) {
            if (e.type == ButtonPress) presses.push_back(e.button);
            if (e.type == MotionNotify) ADD_FAILURE() << "scrolling moved the pointer";
        }
        EXPECT_EQ(presses, c.buttons) << c.lines.front();
        EXPECT_EQ(ofTypes(recorder.events(), {ButtonRelease}).size(), c.buttons.size());
        recorder.clear();
    }
}

TEST_F(X11Input, ChordsPressModifiersAroundTheKey) {
    const struct {
        std::string line;
        std::vector<std::pair<int, KeySym>> keys;
        unsigned mainKeyState;
    } cases[] = {
        {"K|ctrl+c",
         {{KeyPress, XK_Control_L}, {KeyPress, XK_c}, {KeyRelease, XK_c}, {KeyRelease, XK_Control_L}},
         ControlMask},
        {"K|cmd+shift+4",
         {{KeyPress, XK_Super_L}, {KeyPress, XK_Shift_L}, {KeyPress, XK_4}, {KeyRelease, XK_4},
          {KeyRelease, XK_Shift_L}, {KeyRelease, XK_Super_L}},
         ShiftMask | Mod4Mask},
        {"K|DELETE", {{KeyPress, XK_Delete}, {KeyRelease, XK_Delete}}, 0},
        {"K|BKSP", {{KeyPress, XK_BackSpace}, {KeyRelease, XK_BackSpace}}, 0},
        {"K|alt+tab", {{KeyPress, XK_Alt_L}, {KeyPress, XK_Tab}, {KeyRelease, XK_Tab}, {KeyRelease, XK_Alt_L}}, Mod1Mask},
    };
    for (const auto& c : cases) {
        agent.writeLine(c.line);
        Events events = ofTypes(eventsUpToMarker(), {KeyPress, KeyRelease});
        events.resize(events.size() - 2);  // the marker
        std::vector<std::pair<int, KeySym>> keys;
        for (const auto& e : events) keys.emplace_back(e.type, e.plainKeysym);
        EXPECT_EQ(keys, c.keys) << c.line;
        const size_t main = c.keys.size() / 2 - 1;
        ASSERT_LT(main, events.size());
        EXPECT_EQ(events[main].state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask), c.mainKeyState) << c.line;
        recorder.clear();
    }
    // A chord's key means what the held modifiers make of it, as a real key does.
    agent.writeLine("K|shift+4");
    const Events events = eventsUpToMarker();
    EXPECT_EQ(typedText(events), "$");
}

// The keys beyond the main block, each its own keysym whatever the server's
// keymap holds at that keycode's other levels (the keypad's NumLock level).
TEST_F(X11Input, ExtendedKeysPressTheirKeysyms) {
    const std::pair<const char*, KeySym> cases[] = {
        {"INSERT", XK_Insert},   {"MENU", XK_Menu},         {"F13", XK_F13},
        {"F20", XK_F20},         {"KP0", XK_KP_0},          {"KP9", XK_KP_9},
        {"KPENTER", XK_KP_Enter}, {"KPPLUS", XK_KP_Add},   {"KPDECIMAL", XK_KP_Decimal},
        {"KPDIVIDE", XK_KP_Divide}, {"VOLUMEUP", XF86XK_AudioRaiseVolume}, {"MUTE", XF86XK_AudioMute},
    };
    for (const auto& [name, keysym] : cases) {
        agent.writeLine(std::string("K|") + name);
        Events events = ofTypes(eventsUpToMarker(), {KeyPress, KeyRelease});
        events.resize(events.size() - 2);  // the marker
        std::vector<std::pair<int, KeySym>> keys;
        for (const auto& e : events) keys.emplace_back(e.type, e.plainKeysym);
        EXPECT_EQ(keys, (std::vector<std::pair<int, KeySym>>{{KeyPress, keysym}, {KeyRelease, keysym}})) << name;
        recorder.clear();
    }
}

// K|chord|down leaves the keys down for what comes next, until K|chord|up.
TEST_F(X11Input, HeldKeysShapeLaterKeysAndClicksUntilLetGo) {
    agent.writeLine("K|shift|down");
    agent.writeLine("K|a");
    agent.writeLine("C");
    agent.writeLine("K|shift|up");
    agent.writeLine("K|a");
    const Events events = eventsUpToMarker();
    EXPECT_EQ(typedText(events), "Aa");
    const auto press = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.type == ButtonPress; });
    ASSERT_NE(press, events.end());
    EXPECT_EQ(press->state & ShiftMask, unsigned{ShiftMask});
}

TEST_F(X11Input, TypedTextArrivesAsExactlyThoseCharacters) {
    const std::string text = "Plain ASCII, Latin-1 \u00E9\u00E8\u00FC\u00DF\u00C6, "
                             "\u0416\u0438\u0437\u043D\u044C \u03A9\u03BC\u03AD\u03B3\u03B1, "
                             "\U0001F600\U0001F680\ttabbed\nnext line ~!@#$%^&*()_+{}|:\"<>?";
    agent.writeLine("T|" + base64::encode(text));
    const Events events = eventsUpToMarker();  // F12 types nothing
    EXPECT_EQ(typedText(events), text);
    const auto pressed = [&](KeySym plain) {
        return std::count_if(events.begin(), events.end(), [&](const auto& e) { return isKey(e, KeyPress, plain); });
    };
    EXPECT_EQ(pressed(XK_Tab), 1);
    EXPECT_EQ(pressed(XK_Return), 1);
}

TEST_F(X11Input, TextNeedingMoreSpareKeycodesThanThereAreLosesNothing) {
    // 48 Cyrillic and 48 Greek letters, then the first again: more distinct
    // characters than spare keycode levels, so bindings must be reused.
    std::string text;
    const auto append = [&](char32_t first, int count) {
        for (char32_t c = first; c < first + count; ++c) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    append(0x0410, 48);
    append(0x0391, 17);  // Alpha..Rho
    append(0x03A3, 7);   // Sigma..Omega
    append(0x03B1, 24);  // alpha..omega
    append(0x0410, 10);
    agent.writeLine("T|" + base64::encode(text));
    EXPECT_EQ(typedText(eventsUpToMarker()), text);
}

TEST_F(X11Input, TypingFollowsAKeymapChangedByAnotherClient) {
    agent.writeLine("T|" + base64::encode("a\u00E9"));
    eventsUpToMarker();
    recorder.clear();
    // The a key now types b: an a must come from elsewhere.
    const std::string command = "DISPLAY=" + server.display() + " xmodmap -e 'keycode 38 = b B'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    agent.writeLine("T|" + base64::encode("ab\u00E9A"));
    EXPECT_EQ(typedText(eventsUpToMarker()), "ab\u00E9A");
}

TEST_F(X11Input, SpareKeycodesAreGivenBackOnceTypingGoesQuiet) {
    const auto emptyKeycodes = [&] { return emptyKeycodeCount(server.display()); };
    const int before = emptyKeycodes();
    agent.writeLine("T|" + base64::encode("\u00E9\u0416"));
    eventsUpToMarker();
    EXPECT_LT(emptyKeycodes(), before);
    // Given back after a second of quiet; a loaded machine may take longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (emptyKeycodes() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(emptyKeycodes(), before);

    // And when the agent ends straight after typing, still after the grace:
    // the last character arrives as itself.
    recorder.clear();
    agent.writeLine("T|" + base64::encode("\u00EA\u0417"));
    agent.closeInput();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(emptyKeycodes(), before);
    EXPECT_EQ(typedText(recorder.waitFor([](const ReceivedEvent& e) { return !e.text.empty() && e.text != "\u00EA"; })),
              "\u00EA\u0417");
}

// A burst's events may wait for the next flush, but not behind a command that
// waits itself (here CLIP_GET, on an owner that never answers): a K|ctrl+c
// would otherwise leave CLIP_GET the old text.
TEST_F(X11Input, KeysSentBeforeACommandThatWaitsReachTheDesktopBeforeItEnds) {
    XClient silentOwner({KESTRIM_CLIPBOARD_PEER, "silent"}, server);
    ASSERT_EQ(silentOwner.readLine(), "ready");
    agent.write("K|F11\nCLIP_GET\n");
    ASSERT_EQ(agent.nextText(std::chrono::seconds(10)), "CLIP|");
    const Events events = recorder.events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) { return isKey(e, KeyRelease, XK_F11); }));
}

TEST_F(X11Input, AHeldButtonIsReleasedBeforeTheAgentExits) {
    moveTo(0.5, 0.5, 512, 384);
    agent.writeLine("C|left|down");
    recorder.waitFor([](const ReceivedEvent& e) { return e.type == ButtonPress; });
    agent.closeInput();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    const Events events = recorder.waitFor([](const ReceivedEvent& e) { return e.type == ButtonRelease; });
    EXPECT_EQ(events.back().button, 1u);
}

TEST_F(X11Input, AHeldButtonIsReleasedWhenATerminationSignalArrives) {
    moveTo(0.5, 0.5, 512, 384);
    agent.writeLine("C|right|down");
    recorder.waitFor([](const ReceivedEvent& e) { return e.type == ButtonPress; });
    agent.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    const Events events = recorder.waitFor([](const ReceivedEvent& e) { return e.type == ButtonRelease; });
    EXPECT_EQ(events.back().button, 3u);
}

}  // namespace
}  // namespace kestrim::test
