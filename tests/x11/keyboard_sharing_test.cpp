#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/event_recorder.h"
#include "tests/x11/x11_fixtures.h"
#include "tests/x11/x_client.h"

// The keyboard map is the whole display's: other agents, other tools and
// keymap reloads change it while an agent types.
namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// `text` repeated to `count` characters of UTF-8 two bytes each.
std::string repeated(std::string_view text, size_t count) {
    std::string out;
    while (out.size() < count * 2) out += text;
    out.resize(count * 2);
    return out;
}

// The characters of `text` (two-byte UTF-8) that appear in `alphabet`.
std::string only(const std::string& text, std::string_view alphabet) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 2;
        const std::string c = text.substr(i, length);
        if (alphabet.find(c) != std::string_view::npos) out += c;
        i += length;
    }
    return out;
}

bool released(const ReceivedEvent& e, KeySym plain) { return e.type == KeyRelease && e.plainKeysym == plain; }

class KeyboardSharing : public ::testing::Test {
protected:
    ChildOptions onServer() const { return {.environment = {server.environment()}}; }

    void run(const std::string& command) {
        ASSERT_EQ(std::system(("DISPLAY=" + server.display() + " " + command).c_str()), 0) << command;
    }

    Xvfb server{800, 600};
    EventRecorder recorder{server.display()};
};

// Each sends its text in short commands, so that the two interleave on the
// display; both need spare keycodes for every character.
TEST_F(KeyboardSharing, TwoAgentsTypingAtOnceEachDeliverExactlyTheirOwnText) {
    const std::string first = repeated("\u00E9\u00E8\u00EA\u00EB", 200);
    const std::string second = repeated("\u00F8\u00E5\u00E6\u00F0", 200);
    AgentProcess a(KESTRIM_AGENT, onServer()), b(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(a.skipAnnouncements());
    ASSERT_TRUE(b.skipAnnouncements());
    std::string linesA, linesB;
    for (size_t i = 0; i < first.size(); i += 20) {
        linesA += "T|" + base64::encode(first.substr(i, 20)) + "\n";
        linesB += "T|" + base64::encode(second.substr(i, 20)) + "\n";
    }
    a.write(linesA + "K|F11\n");
    b.write(linesB + "K|F12\n");
    recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F11); }, 30s);
    const std::string typed =
        typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); }, 30s));
    EXPECT_EQ(only(typed, "\u00E9\u00E8\u00EA\u00EB"), first);
    EXPECT_EQ(only(typed, "\u00F8\u00E5\u00E6\u00F0"), second);
    EXPECT_EQ(typed.size(), first.size() + second.size());
}

// xdotool borrows a spare keycode for each character it cannot find, and
// sends its keys to a window of its own here, so the two texts stay apart.
TEST_F(KeyboardSharing, AnAgentTypingBesideXdotoolTypeDeliversExactlyItsText) {
    EventRecorder other(server.display(), false);
    const std::string agentText = repeated("\u00E9\u00E8\u00EA\u00EB", 200);
    const std::string toolText = repeated("\u00F8\u00E5", 60);
    AgentProcess agent(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(agent.skipAnnouncements());
    XClient tool({"xdotool", "type", "--delay", "5", "--window", std::to_string(other.window()), toolText}, server);
    other.waitFor([](const ReceivedEvent& e) { return !e.text.empty(); });
    // Paced, so that the agent's typing spans xdotool's.
    for (size_t i = 0; i < agentText.size(); i += 8) {
        agent.writeLine("T|" + base64::encode(agentText.substr(i, 8)));
        std::this_thread::sleep_for(3ms);
    }
    agent.writeLine("K|F12");
    const std::string typed =
        typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); }, 30s));
    EXPECT_EQ(typed, agentText);
    EXPECT_EQ(tool.wait(30s), 0);
    EXPECT_EQ(only(typedText(other.events()), "\u00E9\u00E8\u00EA\u00EB"), "") << "the agent's characters reached xdotool's window";
}

// Two agents and xdotool type into one window at once, all three through
// spare keycodes, each rebinding them as it goes: what an agent presses is
// what the server binds at that moment, and no agent binds the keycode
// xdotool writes to without looking, so no character of either agent is
// lost or turns into another's.
TEST_F(KeyboardSharing, TwoAgentsAndXdotoolTypingAtOnceLoseNoCharacterOfTheAgents) {
    // More characters than the spare keycodes hold for long: bindings change all the time.
    const std::string alphabetA = "\u0100\u0101\u0102\u0103\u0104\u0105\u0106\u0107\u0108\u0109\u010A\u010B\u010C\u010D\u010E\u010F\u0110\u0111\u0112\u0113\u0114\u0115\u0116\u0117";
    const std::string alphabetB = "\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427";
    const std::string first = repeated(alphabetA, 400), second = repeated(alphabetB, 400);
    const std::string toolText = repeated("\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA", 600);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        recorder.clear();
        AgentProcess a(KESTRIM_AGENT, onServer()), b(KESTRIM_AGENT, onServer());
        ASSERT_TRUE(a.skipAnnouncements());
        ASSERT_TRUE(b.skipAnnouncements());
        XClient tool({"xdotool", "type", "--delay", "0", toolText}, server);
        std::thread typeB([&] {
            for (size_t i = 0; i < second.size(); i += 8) {
                b.writeLine("T|" + base64::encode(second.substr(i, 8)));
                std::this_thread::sleep_for(2ms);
            }
            b.writeLine("K|F11");
        });
        for (size_t i = 0; i < first.size(); i += 8) {
            a.writeLine("T|" + base64::encode(first.substr(i, 8)));
            std::this_thread::sleep_for(2ms);
        }
        typeB.join();
        recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F11); }, 60s);
        EXPECT_EQ(tool.wait(60s), 0);
        a.writeLine("K|F12");
        const std::string typed =
            typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); }, 30s));
        EXPECT_EQ(only(typed, alphabetA), first);
        EXPECT_EQ(only(typed, alphabetB), second);
        EXPECT_EQ(a.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
        EXPECT_EQ(b.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// setxkbmap loads a whole new keymap: bindings the agent made are gone.
TEST_F(KeyboardSharing, CharactersTypedRightAfterAKeymapReloadArriveRight) {
    AgentProcess agent(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(agent.skipAnnouncements());
    for (const char* layout : {"us", "de"}) {
        agent.writeLine("T|" + base64::encode("\u00E9\u00F8"));
        agent.writeLine("K|F12");
        recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); });
        recorder.clear();
        run(std::string("setxkbmap ") + layout);
        agent.writeLine("T|" + base64::encode("\u00E9\u00F8\u0416a"));
        agent.writeLine("K|F12");
        EXPECT_EQ(typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); })),
                  "\u00E9\u00F8\u0416a")
            << "after setxkbmap " << layout;
        recorder.clear();
    }
}

TEST_F(KeyboardSharing, BindingsLeftByAKilledAgentAreGivenBackByTheNextOneOnly) {
    const int before = emptyKeycodeCount(server.display());
    AgentProcess killed(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(killed.skipAnnouncements());
    killed.writeLine("T|" + base64::encode("\u00E9\u0416"));
    killed.writeLine("K|F12");
    recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); });
    const int bound = emptyKeycodeCount(server.display());
    ASSERT_LT(bound, before);

    // Its owner alive, a binding is left alone.
    AgentProcess beside(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(beside.skipAnnouncements());
    EXPECT_EQ(emptyKeycodeCount(server.display()), bound);

    killed.signal(SIGKILL);
    killed.wait();
    EXPECT_EQ(emptyKeycodeCount(server.display()), bound);
    AgentProcess next(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(next.skipAnnouncements());
    EXPECT_EQ(emptyKeycodeCount(server.display()), before);
    recorder.clear();
    next.writeLine("T|" + base64::encode("\u00E9\u0416"));
    next.writeLine("K|F12");
    EXPECT_EQ(typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); })),
              "\u00E9\u0416");
    EXPECT_EQ(beside.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    EXPECT_EQ(next.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// The keymap restorer takes the change in while the agent is idle; the next
// key then follows it (and the keyboard description is never read unguarded
// while the restorer reloads it).
TEST_F(KeyboardSharing, AKeymapChangeTakenInWhileIdleIsFollowed) {
    const int before = emptyKeycodeCount(server.display());
    AgentProcess agent(KESTRIM_AGENT, onServer());
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("T|" + base64::encode("\u00E9"));
    agent.writeLine("K|F12");
    recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); });
    run("xmodmap -e 'keycode 38 = b B'");  // the a key now types b
    // The spare keycode given back means the restorer has read the change.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emptyKeycodeCount(server.display()) < before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    recorder.clear();
    agent.writeLine("K|a");
    agent.writeLine("K|F12");
    EXPECT_EQ(typedText(recorder.waitFor([](const ReceivedEvent& e) { return released(e, XK_F12); })), "a");
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
