#include <gtest/gtest.h>

#include "client/agent_client.h"

namespace kestrim::client {
namespace {

TEST(AgentClient, StartsTheAgentAndParsesItsAnnouncement) {
    AgentOptions options;
    options.agentPath = KESTRIM_SIM_AGENT;
    AgentClient agent(options);
    EXPECT_TRUE(agent.announcement().screenRecording);
    EXPECT_TRUE(agent.announcement().accessibility);
    EXPECT_EQ(agent.announcement().displayWidth, 1440);
    EXPECT_EQ(agent.announcement().displayHeight, 900);
    agent.send(CommandLine::releaseAll());
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.nextPacket(std::chrono::seconds(1)), std::nullopt);
    EXPECT_TRUE(agent.outputEnded());
}

TEST(AgentClient, SaysWhatToDoWhenTheAgentIsMissing) {
    try {
        AgentOptions options;
        options.agentPath = "/nonexistent/kestrim-agent";
        AgentClient agent(options);
        FAIL() << "started a missing agent";
    } catch (const AgentError& e) {
        EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
    }
}

TEST(AgentClient, RefusesAnnouncementsOutsideTheProtocol) {
    EXPECT_EQ(parseAnnouncement("PERM|SCREEN=0", "PERM|AX=1", "READY|1440|900").displayWidth, 1440);
    EXPECT_THROW(parseAnnouncement("PERM|SCREEN=2", "PERM|AX=1", "READY|1|1"), AgentError);
    EXPECT_THROW(parseAnnouncement("PERM|SCREEN=1", "PERM|AX=1", "READY|1440"), AgentError);
    EXPECT_THROW(parseAnnouncement("PERM|SCREEN=1", "PERM|AX=1", "READY|-1|5"), AgentError);
    EXPECT_THROW(parseAnnouncement("PERM|SCREEN=1", "READY|1|1", "PERM|AX=1"), AgentError);
}

}  // namespace
}  // namespace kestrim::client
