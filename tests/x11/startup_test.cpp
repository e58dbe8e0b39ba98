#include <gtest/gtest.h>

#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"

namespace kestrim::test {
namespace {

TEST(X11Startup, AnnouncesPermissionsAndTheScreenSize) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1024, 768}}) {
        Xvfb server(w, h);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
        agent.closeInput();
        EXPECT_EQ(agent.announcements(), (std::vector<std::string>{
                                              "PERM|SCREEN=1", "PERM|AX=1",
                                              "READY|" + std::to_string(w) + "|" + std::to_string(h)}));
        EXPECT_TRUE(agent.readToEnd().empty());
        EXPECT_TRUE(exitedCleanly(agent.wait()));
        EXPECT_EQ(agent.standardError(), "");
    }
}

TEST(X11Startup, WithoutADisplayAnnouncesZerosAndStillServes) {
    AgentProcess agent(KESTRIM_AGENT, {.environment = {}, .unsetDisplay = true});
    EXPECT_EQ(agent.announcements(), (std::vector<std::string>{"PERM|SCREEN=0", "PERM|AX=0", "READY|0|0"}));
    agent.writeLine("M|10|10");
    agent.writeLine("K|cmd+a");
    agent.writeLine("C|left|down");
    agent.closeInput();
    EXPECT_TRUE(agent.readToEnd().empty());
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

}  // namespace
}  // namespace kestrim::test

namespace kestrim::test {
namespace {

TEST(X11Startup, OutlivesItsXServerSilently) {
    Xvfb server(800, 600);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}, .unsetDisplay = false, .eventLog = false});
    ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
    server.kill();
    for (const char* line : {"M|10|10", "A|0.5|0.5|click", "K|cmd+a", "C|left|down", "S|0|-120", "RELEASE_ALL"})
        agent.writeLine(line);
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
