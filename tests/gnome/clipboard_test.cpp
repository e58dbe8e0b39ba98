#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/gnome/gnome_test_session.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// What applications paste and copy, through wl-paste and wl-copy.
class GnomeClipboard : public GnomeTest {
protected:
    // What another application pastes, or nothing when there is no text.
    std::optional<std::string> pasted(const std::string& type = "text/plain;charset=utf-8") {
        auto paste = session.start({"wl-paste", "--no-newline", "--type", type});
        auto text = paste->readToEnd();
        const auto status = paste->wait(0ms);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
        return text;
    }

    void copied(const std::string& shellSource) { ASSERT_TRUE(session.run({"sh", "-c", shellSource + " | wl-copy"})); }

    std::optional<std::string> clipboardOf(AgentProcess& of) {
        of.writeLine("CLIP_GET");
        const auto line = of.nextText(10s);
        if (!line || !line->starts_with("CLIP|")) return std::nullopt;
        return base64::decode(line->substr(5));
    }

    // Polls until another application pastes `text`.
    bool othersPaste(const std::optional<std::string>& text, const std::string& type = "text/plain;charset=utf-8") {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pasted(type) == text) return true;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "pasted " << testing::PrintToString(pasted(type)) << " for " << type;
        return false;
    }
};

TEST_F(GnomeClipboard, OthersPasteWhatTheAgentCopied) {
    const std::string text = "caf\u00e9 | \u20ac \U0001F600\nsecond line";
    agent->writeLine("CLIP_SET|" + base64::encode(text));
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"})
        EXPECT_TRUE(othersPaste(text, type)) << type;
    EXPECT_TRUE(othersPaste("caf\xe9 | ? ?\nsecond line", "STRING"));  // Latin-1, as on X11
    EXPECT_EQ(clipboardOf(*agent), text);

    // An empty field empties it: what mutter's clipboard manager kept of the
    // last text goes too.
    agent->writeLine("CLIP_SET|");
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    EXPECT_TRUE(othersPaste(""));
    EXPECT_EQ(clipboardOf(*agent), "");
}

TEST_F(GnomeClipboard, TheAgentReadsWhatOthersCopied) {
    copied("printf 'na\\303\\257ve \\342\\202\\254'");
    EXPECT_EQ(clipboardOf(*agent), "na\u00efve \u20ac");
    // More than a reply carries: cut to the first 1,048,576 bytes.
    copied("head -c 1500000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(clipboardOf(*agent), std::string(1048576, 'x'));
    // Copying again after the agent: the other application's text wins.
    agent->writeLine("CLIP_SET|" + base64::encode("mine"));
    ASSERT_EQ(agent->nextText(), "OK|CLIP_SET");
    copied("printf theirs");
    EXPECT_EQ(clipboardOf(*agent), "theirs");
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
        EXPECT_EQ(pasted(), text);
        EXPECT_EQ(clipboardOf(*agent), text);
    }
}

}  // namespace
}  // namespace kestrim::test
