#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None) would clash with.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/event_recorder.h"
#include "tests/x11/x11_fixtures.h"

// Every way out of the agent, whatever the parent does with its pipes and
// whatever command is running: exit status 0, nothing held on the X server,
// the keymap as it was.
namespace kestrim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ChildOptions on(const Xvfb& server) { return {.environment = {server.environment()}}; }

// The server's whole keymap, as any client reads it.
std::vector<KeySym> keymapOf(const Xvfb& server) {
    Display* d = XOpenDisplay(server.display().c_str());
    if (!d) throw std::runtime_error("cannot open " + server.display());
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(d, &minKeycode, &maxKeycode);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    std::vector<KeySym> keymap(syms, syms + (maxKeycode - minKeycode + 1) * perKeycode);
    XFree(syms);
    XCloseDisplay(d);
    return keymap;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct WayOut {
    const char* name;
    std::function<void(AgentProcess&)> take;
};

// Streaming into a parent that has stopped reading: the frame thread blocks
// in its write, and a stream start (STREAM|0 then STREAM|30) completes
// behind it with a report that cannot go out. Each way out must still
// release the held button and end the process.
TEST(WaysOut, EachEndsTheProcessAtOnceWhileTheParentDoesNotRead) {
    const WayOut ways[] = {
        {"SIGTERM", [](AgentProcess& a) { a.signal(SIGTERM); }},
        {"SIGINT", [](AgentProcess& a) { a.signal(SIGINT); }},
        {"end of input", [](AgentProcess& a) { a.closeInput(); }},
    };
    for (const auto& way : ways) {
        Xvfb server(1280, 800);
        ScreenChurn churn(server);
        AgentProcess agent(KESTRIM_AGENT, on(server));
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("C|left|down");
        agent.writeLine("STREAM|60|96|1.0");
        ASSERT_TRUE(agent.nextFrame());
        ASSERT_TRUE(agent.outputFills()) << way.name;
        agent.writeLine("STREAM|0");
        agent.writeLine("STREAM|30");
        // Time for the start to complete; the way out must not depend on it.
        std::this_thread::sleep_for(1s);

        const auto begun = Clock::now();
        way.take(agent);
        const auto status = agent.wait(10s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
        ASSERT_TRUE(status) << way.name << ": still running after 10 s";
        EXPECT_TRUE(exitedCleanly(status)) << way.name;
        EXPECT_FALSE(inputHeldOnServer(server.display())) << way.name;
        std::printf("%s with the parent not reading: ended after %lld ms\n", way.name,
                    static_cast<long long>(took.count()));
    }
}

TEST(WaysOut, EveryTerminationSignalReleasesHeldInputAndGivesTheKeymapBack) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        Xvfb server(800, 600);
        const auto keymap = keymapOf(server);
        AgentProcess agent(KESTRIM_AGENT, on(server));
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("C|left|down");
        agent.writeLine("T|" + base64::encode("\u00E9\u0416"));
        // Typed through spare keycodes the agent bound; the signal comes while they are.
        ASSERT_TRUE(eventually([&] { return keymapOf(server) != keymap; })) << signo;
        agent.signal(signo);
        EXPECT_TRUE(exitedCleanly(agent.wait())) << "signal " << signo;
        EXPECT_FALSE(inputHeldOnServer(server.display())) << "signal " << signo;
        EXPECT_TRUE(keymapOf(server) == keymap) << "signal " << signo << " left the keymap changed";
        EXPECT_EQ(agent.standardError(), "");
    }
}

// A signal lands while a burst of one command runs. Whatever the moment, no
// chord's main key arrives without its modifier and no button stays down.
TEST(WaysOut, ASignalMidCommandLetsNothingOfItThroughAfterTheRelease) {
    const struct {
        const char* name;
        const char* line;
        std::function<bool(const ReceivedEvent&)> begun;
    } bursts[] = {
        {"chords", "K|ctrl+w", [](const ReceivedEvent& e) { return e.type == KeyPress && e.plainKeysym == XK_w; }},
        {"clicks", "C|left|click", [](const ReceivedEvent& e) { return e.type == ButtonPress; }},
    };
    for (const auto& burst : bursts) {
        // The moment is chance; a few tries catch the fault nearly always.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Xvfb server(800, 600);
            EventRecorder recorder(server.display());
            AgentProcess agent(KESTRIM_AGENT, on(server));
            ASSERT_TRUE(agent.skipAnnouncements());
            std::string lines;
            for (int i = 0; i < 5000; ++i) lines += std::string(burst.line) + "\n";
            std::thread writer([&] {
                try {
                    agent.write(lines);
                } catch (const std::exception&) {  // the agent ended first
                }
            });
            recorder.waitFor(burst.begun);
            agent.signal(SIGTERM);
            EXPECT_TRUE(exitedCleanly(agent.wait())) << burst.name;
            writer.join();
            EXPECT_FALSE(inputHeldOnServer(server.display())) << burst.name << ", try " << attempt;

            // A key pressed by another client after the agent ended: once it
            // arrives, every event of the agent's has arrived too.
            const std::string marker = "DISPLAY=" + server.display() + " xdotool key F12";
            ASSERT_EQ(std::system(marker.c_str()), 0);
            for (const auto& e : recorder.waitFor([](const ReceivedEvent& e) { return e.plainKeysym == XK_F12; })) {
                if (e.type == KeyPress && e.plainKeysym == XK_w) {
                    ASSERT_TRUE(e.state & ControlMask) << "a bare w on try " << attempt;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrim::test
