#include <gtest/gtest.h>

#include "tests/gnome/gnome_test_session.h"
#include "tests/wayland/wl_clipboard.h"

namespace kestrim::test {
namespace {

class GnomeClipboard : public GnomeTest {
protected:
    WlClipboard<GnomeSession> others{session};
};

TEST_F(GnomeClipboard, OthersPasteWhatTheAgentCopied) {
    const std::string text = "caf\u00e9 | \u20ac \U0001F600\nsecond line";
    agent->writeLine("CLIP_SET|" + base64::encode(text));
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"})
        EXPECT_TRUE(others.paste(text, type)) << type;
    EXPECT_TRUE(others.paste("caf\xe9 | ? ?\nsecond line", "STRING"));  // Latin-1, as on X11
    EXPECT_EQ(agent->clipboardText(), text);

    // An empty field empties it: what mutter's clipboard manager kept of the
    // last text goes too.
    agent->writeLine("CLIP_SET|");
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    EXPECT_TRUE(others.paste(""));
    EXPECT_EQ(agent->clipboardText(), "");
}

TEST_F(GnomeClipboard, TheAgentReadsWhatOthersCopied) {
    ASSERT_TRUE(others.copied("printf 'na\\303\\257ve \\342\\202\\254'"));
    EXPECT_EQ(agent->clipboardText(), "na\u00efve \u20ac");
    // More than a reply carries: cut to the first 1,048,576 bytes.
    ASSERT_TRUE(others.copied("head -c 1500000 /dev/zero | tr '\\0' x"));
    EXPECT_EQ(agent->clipboardText(), std::string(1048576, 'x'));
    // Copying again after the agent: the other application's text wins.
    agent->writeLine("CLIP_SET|" + base64::encode("mine"));
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    ASSERT_TRUE(others.copied("printf theirs"));
    EXPECT_EQ(agent->clipboardText(), "theirs");
}

// mutter's clipboard manager keeps the agent's text once the agent is gone,
// a text of a megabyte as much as a short one.
TEST_F(GnomeClipboard, TheTextOutlivesTheAgent) {
    for (const std::string& text : {std::string("kept \u00e9"), std::string(1048576, 'k')}) {
        AgentProcess copier(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(copier.skipAnnouncements());
        copier.writeLine("CLIP_SET|" + base64::encode(text));
        ASSERT_EQ(copier.nextText(), "OK|CLIP_SET");
        EXPECT_EQ(copier.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
        EXPECT_EQ(others.pasted(), text);
        EXPECT_EQ(agent->clipboardText(), text);
    }
}

}  // namespace
}  // namespace kestrim::test
