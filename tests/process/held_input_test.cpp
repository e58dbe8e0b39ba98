#include <gtest/gtest.h>
#include <signal.h>

#include <set>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

using Events = std::vector<std::string>;

AgentProcess startLoggedAgent() {
    return AgentProcess(KESTRIM_SIM_AGENT, {.environment = {}, .unsetDisplay = false, .eventLog = true});
}

TEST(HeldInput, ALastLineWithoutLineFeedIsStillExecuted) {
    auto agent = startLoggedAgent();
    agent.write("K|CMD+A");
    agent.closeInput();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.eventLog(), (Events{"key 55 down flags=0x100000", "key 0 down flags=0x100000",
                                        "key 0 up flags=0x100000", "key 55 up flags=0x0"}));
}

TEST(HeldInput, AHeldButtonIsReleasedAtTheEndOfInput) {
    auto agent = startLoggedAgent();
    agent.writeLine("A|0.5|0.5");
    agent.write("C|left|down");
    agent.closeInput();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.eventLog(), (Events{"mouse 5 (719.5,449.5) button=0", "mouse 1 (719.5,449.5) button=0",
                                        "mouse 2 (719.5,449.5) button=0"}));
}

TEST(HeldInput, HeldButtonsAreReleasedBeforeATerminationSignalEndsTheAgent) {
    for (int signo : {SIGTERM, SIGINT}) {
        auto agent = startLoggedAgent();
        agent.writeLine("C|left|down");
        agent.writeLine("C|right|down");
        ASSERT_EQ(agent.eventLog(2).size(), 2u);
        agent.signal(signo);
        EXPECT_TRUE(exitedCleanly(agent.wait())) << signo;
        const Events log = agent.eventLog();
        ASSERT_EQ(log.size(), 4u) << signo;
        EXPECT_EQ(std::set<std::string>(log.begin() + 2, log.end()),
                  (std::set<std::string>{"mouse 2 (0,0) button=0", "mouse 4 (0,0) button=1"}));
        EXPECT_EQ(agent.standardError(), "");
    }
}

}  // namespace
}  // namespace kestrim::test
