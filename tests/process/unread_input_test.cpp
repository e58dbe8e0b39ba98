#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

// Long text cut down for a failure message.
std::string shortened(const std::optional<std::string>& text) {
    if (!text) return "<nothing>";
    if (text->size() <= 80) return *text;
    return text->substr(0, 40) + "... (" + std::to_string(text->size()) + " bytes)";
}

class UnreadInput : public testing::TestWithParam<InputKind> {};
class AgentInput : public testing::TestWithParam<InputKind> {};

std::string kindName(const testing::TestParamInfo<InputKind>& info) {
    std::string name = describe(info.param);
    std::erase(name, ' ');
    return name;
}

// A parent that stops reading while a line's long answer is being written
// holds the reader inside that line's handler. Whatever followed the line,
// already waiting or written during the hold, must still be there for the
// parent once the process has been ended.
TEST_P(UnreadInput, LinesAfterTheOneBeingHandledStayUnreadWhenTheProcessEnds) {
    const InputKind kind = GetParam();
    // The answer is several times what an output pipe holds, so the handler
    // blocks until the parent reads.
    const std::string held = "CLIP_SET|" + std::string(200000, 'h');
    // The held line's end comes together with the lines after it, so they
    // are there to be taken when the reader meets its line feed.
    const std::vector<std::string> writes = {"M|1|0\n", held, "\nK|CMD+A\nRELEASE_ALL\n"};
    StandardInput input{.kind = kind, .inspect = true, .initial = ""};
    if (kind == InputKind::RegularFile)
        for (const auto& w : writes) input.initial += w;
    AgentProcess process(KESTRIM_LINE_ECHO, {}, input);
    if (kind != InputKind::RegularFile)
        for (const auto& w : writes) process.write(w);

    ASSERT_EQ(shortened(process.nextText()), "M|1|0");
    ASSERT_TRUE(process.outputPending());  // the held line's answer: its handler runs
    process.write("S|0|-3\n");
    process.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(process.wait()));
    EXPECT_EQ(shortened(process.unreadInput()), "K|CMD+A\nRELEASE_ALL\nS|0|-3\n");
}

// The agent itself on each kind of standard input, through a line longer
// than anything it reads at once and one past the line limit: it serves to
// the end of the input and leaves nothing behind.
TEST_P(AgentInput, IsReadToItsEnd) {
    const std::string input = "RELEASE_ALL\n" + std::string(300000, 'Q') + "\r\n" + std::string(2200000, 'Z') +
                              "\nM|1|0\n\xFF\nKEYFRAME";
    AgentProcess agent(KESTRIM_SIM_AGENT, {}, {.kind = GetParam(), .inspect = true, .initial = input});
    agent.closeInput();
    EXPECT_EQ(agent.readToEnd().size(), 3u);  // the announcements
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_EQ(shortened(agent.unreadInput()), "");
    EXPECT_EQ(agent.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UnreadInput,
                         testing::Values(InputKind::Pipe, InputKind::SocketPair, InputKind::RegularFile,
                                         InputKind::Terminal),
                         kindName);
// A terminal's end of input is a hangup, which may throw away what the
// reader has not taken yet.
INSTANTIATE_TEST_SUITE_P(WithEnd, AgentInput,
                         testing::Values(InputKind::Pipe, InputKind::SocketPair, InputKind::RegularFile), kindName);

}  // namespace
}  // namespace kestrim::test
