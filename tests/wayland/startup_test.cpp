#include <gtest/gtest.h>

#include "tests/support/agent_process.h"
#include "tests/wayland/sway_session.h"

namespace kestrim::test {
namespace {

// Which backend answers, by what the environment names.
TEST(WaylandStartup, ChoosesTheBackendTheEnvironmentNames) {
    SwaySession sway;
    const std::string agentPath = sway.agentCommand(KESTRIM_AGENT);
    const std::vector<std::string> onSway{"PERM|SCREEN=1", "PERM|AX=1", "READY|1280|720"};
    const std::vector<std::string> none{"PERM|SCREEN=0", "PERM|AX=0", "READY|0|0"};
    const struct {
        std::vector<std::string> extraEnvironment;
        std::vector<std::string> announcements;
    } cases[] = {
        {{}, onSway},
        {{"KESTRIM_BACKEND=wayland"}, onSway},
        {{"KESTRIM_OUTPUT=HEADLESS-1"}, onSway},
        {{"KESTRIM_OUTPUT=NO-SUCH-OUTPUT"}, onSway},  // falls back to the first output
        {{"KESTRIM_BACKEND=x11"}, none},              // and there is no DISPLAY
        {{"WAYLAND_DISPLAY=no-such-compositor"}, none},
        {{"WAYLAND_DISPLAY=no-such-compositor", "KESTRIM_BACKEND=wayland"}, none},
    };
    for (const auto& c : cases) {
        ChildOptions options = sway.agentOptions();
        for (const auto& entry : c.extraEnvironment) {
            // Replaces the session's own entry of that name.
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(options.environment, [&](const std::string& e) { return e.starts_with(name); });
            options.environment.push_back(entry);
        }
        AgentProcess agent(agentPath, options);
        EXPECT_EQ(agent.announcements(), c.announcements) << testing::PrintToString(c.extraEnvironment);
        agent.writeLine("A|0.5|0.5|click");
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// A compositor that goes away is a display that went away: the agent keeps
// serving its parent, silently.
TEST(WaylandStartup, OutlivesItsCompositorSilently) {
    SwaySession sway;
    AgentProcess agent(sway.agentCommand(KESTRIM_AGENT), sway.agentOptions());
    ASSERT_EQ(agent.announcements()[2], "READY|1280|720");
    agent.writeLine("A|0.5|0.5");
    sway.kill();
    for (const char* line :
         {"M|10|10", "A|0.5|0.5|click", "K|cmd+a", "T|aMOp", "C|left|down", "S|0|-120", "RELEASE_ALL"})
        agent.writeLine(line);
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
