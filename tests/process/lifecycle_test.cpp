#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <thread>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

const std::vector<std::string> kAnnouncements = {"PERM|SCREEN=1", "PERM|AX=1", "READY|1440|900"};

std::vector<std::string> texts(const std::vector<client::AgentPacket>& packets) {
    std::vector<std::string> out;
    for (const auto& p : packets) out.push_back(std::get<client::TextLine>(p).text);
    return out;
}

TEST(Lifecycle, EmptyInputAnnouncesThenExitsCleanly) {
    AgentProcess agent(KESTRIM_SIM_AGENT);
    agent.closeInput();
    EXPECT_EQ(texts(agent.readToEnd()), kAnnouncements);
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

TEST(Lifecycle, GarbageIsAnsweredWithSilence) {
    AgentProcess agent(KESTRIM_SIM_AGENT, {.environment = {}, .unsetDisplay = false, .eventLog = true});
    agent.write(std::string("\xFF\xFE\n|||\nkeyframe\nM|x|y\nS|1.5|0\nA|nan|0.5\n\0\0\n\r\r\n", 46));
    agent.write(std::string(3000000, 'Q') + "\n");
    agent.closeInput();
    EXPECT_EQ(texts(agent.readToEnd()), kAnnouncements);
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_TRUE(agent.eventLog().empty());
    EXPECT_EQ(agent.standardError(), "");
}

TEST(Lifecycle, TerminationSignalsExitCleanly) {
    for (int signo : {SIGTERM, SIGINT}) {
        AgentProcess agent(KESTRIM_SIM_AGENT);
        for (const auto& expected : kAnnouncements) ASSERT_EQ(agent.nextText(), expected);
        // The watcher is in place once the agent answers a command after READY.
        agent.writeLine("RELEASE_ALL");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        agent.signal(signo);
        EXPECT_TRUE(exitedCleanly(agent.wait())) << signo;
        EXPECT_EQ(agent.standardError(), "");
    }
}

TEST(Lifecycle, ClosedStandardOutputEndsTheAgentWithStatusZero) {
    AgentProcess agent(KESTRIM_SIM_AGENT);
    // The agent's next write fails with EPIPE: its announcements, or, where
    // they were already in the pipe when it closed, the reply asked for here.
    agent.closeOutput();
    try {
        agent.writeLine("CLIP_GET");
    } catch (const std::runtime_error&) {
        // It had ended already.
    }
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

}  // namespace
}  // namespace kestrim::test
