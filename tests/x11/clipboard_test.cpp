#include <gtest/gtest.h>

#include <thread>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x_client.h"

namespace kestrim::test {
namespace {

using std::chrono::seconds;

std::string repeat(std::string_view unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// 1,048,576 bytes of one-, two-, three- and four-byte characters and line breaks.
std::string mebibyteOfText() {
    std::string text = repeat("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n", 95325);  // 11 bytes each
    text += repeat("z", 1048576 - text.size());
    return text;
}

// The agent on a private server, announcements read.
class X11Clipboard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.skipAnnouncements());
    }

    std::optional<std::string> set(std::string_view text) {
        agent.writeLine("CLIP_SET|" + base64::encode(text));
        // Generous: a long line takes the reader a while, more so under sanitizers.
        return agent.nextText(seconds(30));
    }
    // The text of CLIP_GET's reply, decoded; "<...>" when the reply is wrong.
    std::string get() {
        agent.writeLine("CLIP_GET");
        const auto reply = agent.nextText(seconds(10));
        if (!reply || !reply->starts_with("CLIP|")) return "<reply: " + reply.value_or("none") + ">";
        return base64::decode(std::string_view(*reply).substr(5)).value_or("<not Base64>");
    }
    XClientResult xclipOut(const std::string& target = "UTF8_STRING") {
        return runXClient({"xclip", "-o", "-selection", "clipboard", "-t", target}, server);
    }
    // Runs a client that takes the clipboard and leaves a child serving it,
    // then waits until an independent reader sees its text.
    void peerSets(const std::vector<std::string>& argv, const std::string& text) {
        runXClient(argv, server, text);
        const auto deadline = std::chrono::steady_clock::now() + seconds(10);
        while (xclipOut().output != text && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Xvfb server{640, 480};
    AgentProcess agent{KESTRIM_AGENT, {.environment = {server.environment()}}};
};

TEST_F(X11Clipboard, PeersReadTheTextThatWasSet) {
    for (const std::string text : {"plain", "two|bars\nand\r\nline breaks\n",
                                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"}) {
        ASSERT_EQ(set(text), "OK|CLIP_SET");
        const auto read = xclipOut();
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.output, text);
        EXPECT_EQ(runXClient({"xsel", "--clipboard", "--output"}, server).output, text);
    }
    // Latin-1 for peers that ask for STRING; what it lacks becomes "?".
    EXPECT_EQ(xclipOut("STRING").output, "caf\xE9 ? ? ??");
    EXPECT_EQ(xclipOut("TARGETS").output, "TARGETS\nMULTIPLE\nUTF8_STRING\nSTRING\nTEXT\n");
}

TEST_F(X11Clipboard, EmptyTextLeavesTheAgentOwningNoText) {
    ASSERT_EQ(set("something"), "OK|CLIP_SET");
    ASSERT_EQ(set(""), "OK|CLIP_SET");
    EXPECT_EQ(get(), "");
    const auto read = xclipOut();
    EXPECT_NE(read.status, 0);
    EXPECT_EQ(read.output, "");
    EXPECT_EQ(xclipOut("TARGETS").output, "TARGETS\nMULTIPLE\n");
}

TEST_F(X11Clipboard, ReadsWhatPeersSetEvenAfterSettingItself) {
    ASSERT_EQ(set("the agent's"), "OK|CLIP_SET");
    EXPECT_EQ(get(), "the agent's");
    peerSets({"xclip", "-i", "-selection", "clipboard"}, "from xclip\n\xE2\x9C\x93");
    EXPECT_EQ(get(), "from xclip\n\xE2\x9C\x93");
    peerSets({"xsel", "--clipboard", "--input"}, "from xsel");
    EXPECT_EQ(get(), "from xsel");
}

TEST_F(X11Clipboard, AFullMebibyteGoesBothWays) {
    const std::string text = mebibyteOfText();
    ASSERT_EQ(text.size(), 1048576u);
    ASSERT_EQ(set(text), "OK|CLIP_SET");
    EXPECT_TRUE(xclipOut().output == text);

    // Another text of the same size, so that what comes back is the peer's.
    std::string peers = text;
    peers[0] = 'x';
    peerSets({"xclip", "-i", "-selection", "clipboard"}, peers);
    EXPECT_TRUE(get() == peers);

    // A peer that sends it in INCR chunks of 64 KiB.
    XClient peer({KESTRIM_CLIPBOARD_PEER, "offer", "UTF8_STRING"}, server);
    peer.write(text);
    peer.closeInput();
    ASSERT_EQ(peer.readLine(), "ready");
    EXPECT_TRUE(get() == text);
}

TEST_F(X11Clipboard, ALongerTextFromAPeerIsCutAtTheLimitInsideItsCharacter) {
    const std::string text = repeat("a", 1048575) + "\xC3\xA9" + repeat("b", 300000);
    XClient peer({KESTRIM_CLIPBOARD_PEER, "offer", "UTF8_STRING"}, server);
    peer.write(text);
    peer.closeInput();
    ASSERT_EQ(peer.readLine(), "ready");
    EXPECT_TRUE(get() == text.substr(0, 1048576));
}

TEST_F(X11Clipboard, AcceptsStringFromAPeerWithoutUtf8) {
    XClient peer({KESTRIM_CLIPBOARD_PEER, "offer", "STRING"}, server);
    peer.write("caf\xE9 \xBD\n");
    peer.closeInput();
    ASSERT_EQ(peer.readLine(), "ready");
    EXPECT_EQ(get(), "caf\xC3\xA9 \xC2\xBD\n");
}

TEST_F(X11Clipboard, SilentOwnerGivesAnEmptyTextAndTheAgentKeepsServing) {
    XClient peer({KESTRIM_CLIPBOARD_PEER, "silent"}, server);
    ASSERT_EQ(peer.readLine(), "ready");
    EXPECT_EQ(get(), "");
    EXPECT_EQ(peer.readLine(), "ignored a request");
    ASSERT_EQ(set("still here"), "OK|CLIP_SET");
    EXPECT_EQ(xclipOut().output, "still here");
    EXPECT_EQ(get(), "still here");
}

TEST_F(X11Clipboard, HandsTheTextToAClipboardManagerAtTheEndOfInput) {
    XClient manager({KESTRIM_CLIPBOARD_PEER, "manager"}, server);
    ASSERT_EQ(manager.readLine(), "ready");
    ASSERT_EQ(set("keep me \xE2\x82\xAC"), "OK|CLIP_SET");
    agent.closeInput();
    EXPECT_EQ(manager.readLine(), "asked to save UTF8_STRING STRING");
    EXPECT_EQ(manager.readLine(), "saved keep me \xE2\x82\xAC");
    EXPECT_TRUE(agent.readToEnd().empty());
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

TEST_F(X11Clipboard, ALostServerLeavesTheAgentServingWithoutAClipboard) {
    ASSERT_EQ(set("before"), "OK|CLIP_SET");
    server.kill();
    agent.writeLine("CLIP_GET");
    agent.writeLine("CLIP_SET|aGk=");
    agent.writeLine("CLIP_GET");
    agent.closeInput();
    std::vector<std::string> replies;
    for (const auto& p : agent.readToEnd()) replies.push_back(std::get<client::TextLine>(p).text);
    EXPECT_EQ(replies, (std::vector<std::string>{"CLIP|", "CLIP|"}));
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(agent.standardError(), "");
}

TEST(X11ClipboardWithoutDisplay, SetIsNeverAnsweredAsDoneAndGetIsEmpty) {
    AgentProcess agent(KESTRIM_AGENT, {.environment = {}, .unsetDisplay = true});
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("CLIP_SET|aGk=");
    agent.writeLine("CLIP_SET|");
    agent.writeLine("CLIP_GET");
    agent.closeInput();
    const auto packets = agent.readToEnd();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(std::get<client::TextLine>(packets[0]).text, "CLIP|");
    EXPECT_TRUE(exitedCleanly(agent.wait()));
}

}  // namespace
}  // namespace kestrim::test
