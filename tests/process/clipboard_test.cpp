#include <gtest/gtest.h>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

// Only the clipboard commands answer, and each answers once, in order, among
// refusals that answer nothing.
TEST(ClipboardProcess, RepliesInOrderAndRefusalsStaySilent) {
    const std::string encoded = "bGluZSBvbmV8CmxpbmUgdHdvIOKCrA==";  // "line one|\nline two €"
    AgentProcess agent(KESTRIM_SIM_AGENT);
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.write("CLIP_GET\nCLIP_SET|" + encoded + "\nCLIP_SET|*\nCLIP_SET|/w==\nCLIP_SET\n" +
                "CLIP_GET|ignored\n");
    agent.closeInput();
    std::vector<std::string> replies;
    for (const auto& p : agent.readToEnd()) replies.push_back(std::get<client::TextLine>(p).text);
    EXPECT_EQ(replies, (std::vector<std::string>{"CLIP|", "OK|CLIP_SET", "CLIP|" + encoded}));
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

}  // namespace
}  // namespace kestrim::test
