#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <thread>

#include "tests/gnome/gnome_test_session.h"
#include "tests/gnome/press_monitor.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

const auto kNothing = [](const std::set<std::string>& held) { return held.empty(); };

// Whatever the agent holds when it ends, it lets go of by calls of its own,
// as dbus-monitor sees them (mutter would let go of it anyway once the
// agent's connection is gone, but not while the agent lives, and not
// everywhere); and the tests' GTK window sees it let go: each held button
// released, and the next click with no key or button down.
class GnomeWaysOut : public ::testing::Test {
protected:
    void SetUp() override {
        startAgent();
        recorder = startRecorder(session);
    }

    void startAgent() {
        agent = std::make_unique<AgentProcess>(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(agent->skipAnnouncements());
        const auto caller = presses.nextCaller();
        ASSERT_TRUE(caller) << "the agent pressed nothing";
        agentCaller = *caller;
    }

    // The first line of the window's that starts with `prefix`, skipping the others.
    std::optional<std::string> lineStarting(const std::string& prefix) {
        std::vector<std::string> skipped;
        while (auto line = recorder->nextLine(10s)) {
            if (line->starts_with(prefix)) return line;
            skipped.push_back(*line);
        }
        ADD_FAILURE() << "no " << prefix << " after " << testing::PrintToString(skipped);
        return std::nullopt;
    }

    // Holds the left and right buttons, and checks the window saw them go down.
    void holdButtons() {
        agent->writeLine("A|0.5|0.5|down");
        agent->writeLine("C|right|down");
        lineStarting("button 3 press");
        // dbus-monitor may print the calls after the window has seen them.
        const std::set<std::string> both{"button 272", "button 273"};
        EXPECT_TRUE(presses.waitUntil(agentCaller, [&](const std::set<std::string>& held) { return held == both; }))
            << testing::PrintToString(presses.held(agentCaller));
    }

    // The agent let go of everything itself.
    void expectReleasedByTheAgent() {
        EXPECT_TRUE(presses.waitUntil(agentCaller, kNothing))
            << "the agent still holds " << testing::PrintToString(presses.held(agentCaller));
    }

    // The agent let go of both buttons; then a click of another agent's
    // comes with nothing else down.
    void expectNothingHeld() {
        expectReleasedByTheAgent();
        std::set<std::string> released;
        while (released.size() < 2) {
            const auto line = lineStarting("button ");
            if (!line) break;
            if (line->find(" release ") != std::string::npos) released.insert(line->substr(0, 8));
        }
        EXPECT_EQ(released, (std::set<std::string>{"button 1", "button 3"}));
        expectAClickWithNothingDown();
    }

    void expectAClickWithNothingDown() {
        AgentProcess prober(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(prober.skipAnnouncements());
        ASSERT_TRUE(presses.nextCaller());
        prober.writeLine("A|0.25|0.25|click");
        EXPECT_EQ(lineStarting("button 1 press"), "button 1 press 0");
        EXPECT_EQ(prober.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }

    GnomeSession session;
    PressMonitor presses{session};  // before any agent
    std::unique_ptr<AgentProcess> agent;
    std::string agentCaller;
    std::unique_ptr<SessionClient> recorder;
};

TEST_F(GnomeWaysOut, EndOfInput) {
    holdButtons();
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    expectNothingHeld();
}

// While the agent lives on, mutter lets go of nothing by itself.
TEST_F(GnomeWaysOut, ReleaseAll) {
    holdButtons();
    agent->writeLine("RELEASE_ALL");
    expectNothingHeld();
    EXPECT_FALSE(agent->wait(0ms));
}

TEST_F(GnomeWaysOut, TerminationAndInterruption) {
    for (int signo : {SIGTERM, SIGINT}) {
        holdButtons();
        agent->signal(signo);
        EXPECT_TRUE(exitedCleanly(agent->wait())) << signo;
        expectNothingHeld();
        startAgent();
    }
}

TEST_F(GnomeWaysOut, AParentThatStopsReading) {
    agent->writeLine("STREAM|30|80|1");
    ASSERT_TRUE(agent->nextFrame());
    holdButtons();
    agent->closeOutput();
    agent->writeLine("KEYFRAME");  // the next packet fails
    EXPECT_TRUE(exitedCleanly(agent->wait()));
    expectNothingHeld();
}

// A text cut short by a way out leaves no key of it down, not even the
// Control and Shift of the input method's sequence. Keys are down about
// two thirds of the time a text of the input method's is typed; a way out
// at a random moment, twice each, finds some down.
TEST_F(GnomeWaysOut, AWayOutInTheMiddleOfATextLetsGoOfItsKeys) {
    std::string text;
    while (text.size() < 30000) text += "\u4e2d\u6587 ";
    const std::pair<const char*, std::function<void()>> waysOut[] = {
        {"SIGTERM", [&] { agent->signal(SIGTERM); }},
        {"SIGINT", [&] { agent->signal(SIGINT); }},
        // The next packet, a cursor report at the latest, fails.
        {"a parent that stops reading", [&] { agent->closeOutput(); }},
    };
    std::mt19937 random(3);
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, wayOut] : waysOut) {
            if (agent->wait(0ms)) startAgent();
            agent->writeLine("STREAM|30|80|0.5");
            agent->writeLine(typeCommand(text));
            ASSERT_TRUE(presses.waitUntil(agentCaller, [](const auto& held) { return !held.empty(); }))
                << "the agent never typed";
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 50));
            wayOut();
            EXPECT_TRUE(exitedCleanly(agent->wait())) << name;
            EXPECT_TRUE(presses.waitUntil(agentCaller, kNothing))
                << name << ": the agent still holds " << testing::PrintToString(presses.held(agentCaller));
        }
    }
    expectAClickWithNothingDown();
}

}  // namespace
}  // namespace kestrim::test
