#include <gtest/gtest.h>
#include <signal.h>

#include "tests/gnome/gnome_test_session.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// Whatever the agent holds when it ends, the tests' GTK window sees let go:
// each held button released, and the next click with no key or button down.
class GnomeWaysOut : public ::testing::Test {
protected:
    void SetUp() override {
        agent = std::make_unique<AgentProcess>(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(agent->skipAnnouncements());
        recorder = startRecorder(session);
    }

    // The lines up to the first that starts with `prefix`, that one included.
    std::vector<std::string> linesUpTo(const std::string& prefix) {
        std::vector<std::string> lines;
        while (auto line = recorder->nextLine(10s)) {
            lines.push_back(*line);
            if (line->starts_with(prefix)) return lines;
        }
        ADD_FAILURE() << "no " << prefix << " after " << testing::PrintToString(lines);
        return lines;
    }

    // Holds the left and right buttons, and checks the window saw them go down.
    void holdButtons() {
        agent->writeLine("A|0.5|0.5|down");
        agent->writeLine("C|right|down");
        linesUpTo("button 3 press");
    }

    // Both buttons were let go; then a click of another agent's comes with
    // nothing else down.
    void expectNothingHeld() {
        std::vector<std::string> released;
        for (const auto& line : linesUpTo("button 3 release"))
            if (line.starts_with("button") && line.find("release") != std::string::npos) released.push_back(line.substr(0, 8));
        if (released.size() < 2) released.push_back(linesUpTo("button 1 release").back().substr(0, 8));
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, (std::vector<std::string>{"button 1", "button 3"}));
        AgentProcess prober(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(prober.skipAnnouncements());
        prober.writeLine("A|0.25|0.25|click");
        EXPECT_EQ(linesUpTo("button 1 press").back(), "button 1 press 0");
        EXPECT_EQ(prober.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }

    GnomeSession session;
    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<SessionClient> recorder;
};

TEST_F(GnomeWaysOut, EndOfInput) {
    holdButtons();
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    expectNothingHeld();
}

TEST_F(GnomeWaysOut, ReleaseAll) {
    holdButtons();
    agent->writeLine("RELEASE_ALL");
    expectNothingHeld();
}

TEST_F(GnomeWaysOut, TerminationAndInterruption) {
    for (int signo : {SIGTERM, SIGINT}) {
        holdButtons();
        agent->signal(signo);
        EXPECT_TRUE(exitedCleanly(agent->wait())) << signo;
        expectNothingHeld();
        agent = std::make_unique<AgentProcess>(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(agent->skipAnnouncements());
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

// A text cut short leaves no key of it down, not even the Control and Shift
// of the input method's sequence.
TEST_F(GnomeWaysOut, TerminationInTheMiddleOfAText) {
    std::string text;
    while (text.size() < 30000) text += "\u4e2d\u6587 ";
    agent->writeLine("A|0.5|0.5");
    agent->writeLine(typeCommand(text));
    linesUpTo("commit");
    agent->signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(agent->wait()));
    AgentProcess prober(session.agentCommand(KESTRIM_AGENT));
    ASSERT_TRUE(prober.skipAnnouncements());
    prober.writeLine("A|0.25|0.25|click");
    EXPECT_EQ(linesUpTo("button 1 press").back(), "button 1 press 0");
    EXPECT_EQ(prober.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
