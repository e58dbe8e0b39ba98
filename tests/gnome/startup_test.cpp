#include <gtest/gtest.h>

#include "tests/gnome/gnome_test_session.h"

namespace kestrim::test {
namespace {

// Which backend answers, by what the environment names.
TEST(GnomeStartup, ChoosesTheBackendTheEnvironmentNames) {
    GnomeSession session;
    const std::vector<std::string> onMutter{"PERM|SCREEN=1", "PERM|AX=1", "READY|1280|720"};
    const std::vector<std::string> none{"PERM|SCREEN=0", "PERM|AX=0", "READY|0|0"};
    const struct {
        std::vector<std::string> changes;
        std::vector<std::string> announcements;
    } cases[] = {
        {{}, onMutter},
        {{"KESTRIM_BACKEND=gnome"}, onMutter},
        {{"KESTRIM_BACKEND=x11"}, none},  // and there is no DISPLAY
        {{"WAYLAND_DISPLAY"}, none},      // a session bus alone is no GNOME desktop
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}, none},
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "KESTRIM_BACKEND=gnome"}, none},
    };
    for (const auto& c : cases) {
        AgentProcess agent(session.agentCommand(KESTRIM_AGENT, c.changes));
        EXPECT_EQ(agent.announcements(), c.announcements) << testing::PrintToString(c.changes);
        agent.writeLine("A|0.5|0.5|click");
        agent.writeLine("CLIP_GET");
        EXPECT_EQ(agent.nextText(), "CLIP|") << testing::PrintToString(c.changes);
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// A compositor that goes away is a display that went away: the agent keeps
// serving its parent, silently.
TEST(GnomeStartup, OutlivesItsCompositorSilently) {
    GnomeSession session;
    AgentProcess agent(session.agentCommand(KESTRIM_AGENT));
    ASSERT_EQ(agent.announcements()[2], "READY|1280|720");
    agent.writeLine("A|0.5|0.5");
    session.killCompositor();
    for (const char* line : {"M|10|10", "A|0.5|0.5|click", "K|cmd+a", "T|aMOp", "C|left|down", "S|0|-120",
                             "CLIP_SET|aMOp", "RELEASE_ALL"})
        agent.writeLine(line);
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
