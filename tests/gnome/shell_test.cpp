#include <gtest/gtest.h>

#include "tests/gnome/gnome_test_session.h"

namespace kestrim::test {
namespace {

// Under gnome-shell, as real GNOME sessions run, IBus stands between the
// keys and every application: characters the layout lacks reach a
// terminal too, through IBus's Control+Shift+U, and paced keys keep their
// Shift.
TEST(GnomeShell, TypesAnyTextIntoATerminalThroughIBus) {
    GnomeSession session(GnomeSession::Compositor::GnomeShell);
    AgentProcess agent(session.agentCommand(KESTRIM_AGENT));
    ASSERT_TRUE(agent.skipAnnouncements());
    // The shell starts in its overview, once it is ready: Escape leaves it
    // for the terminal (and is harmless in the terminal).
    Terminal terminal(session);
    ASSERT_TRUE(terminal.waitUntilTyping(agent, "K|ESC"));
    const std::string text =
        "Mixed: The Quick Brown Fox! caf\u00e9 na\u00efve \u00df \u20ac \u0416\u0443\u0440\u043d\u0430\u043b "
        "\u4e2d\u6587 \U0001F600\U0001F680 ~{|}";
    agent.writeLine(typeCommand(text + "\n"));
    EXPECT_EQ(terminal.take(text.size() + 1), text + "\n");
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
