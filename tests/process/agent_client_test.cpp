#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <thread>

#include "client/agent_client.h"

namespace kestrim::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

AgentOptions fakeAgent(const std::string& mode) {
    AgentOptions options;
    options.agentPath = KESTRIM_FAKE_AGENT;
    options.extraEnvironment = {"KESTRIM_FAKE_AGENT=" + mode};
    options.stallTimeout = 300ms;
    return options;
}

int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

// The lines the fake agent echoed within `quiet` of each other.
std::vector<std::string> echoed(AgentClient& agent, std::chrono::milliseconds quiet = 300ms) {
    std::vector<std::string> lines;
    while (auto line = agent.nextText(quiet)) lines.push_back(*line);
    return lines;
}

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

TEST(AgentClient, AStartThatFailsLeavesNoChildAndNoDescriptor) {
    const struct {
        const char* what;
        const char* path;
    } cases[] = {
        {"a program that never announces", "/bin/cat"},
        {"a program that ends first", "/bin/true"},
        {"a program not on the path", "kestrim-no-such-agent"},
    };
    for (const auto& c : cases) {
        const int before = openDescriptors();
        AgentOptions options;
        options.agentPath = c.path;
        options.startupTimeout = 300ms;
        EXPECT_THROW(AgentClient agent(options), AgentError) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << c.what << ": a child is left";
        EXPECT_EQ(errno, ECHILD) << c.what;
    }
}

TEST(AgentClient, QueueingNeverWaitsOnAStuckAgent) {
    const auto started = Clock::now();
    {
        AgentClient agent(fakeAgent("stuck"));
        InputOrigin tab = agent.openOrigin(0);
        const CommandLine big = CommandLine::clipboardSet(std::string(1'000'000, 'c'));
        SendStatus status = SendStatus::Queued;
        for (int i = 0; i < 10 && status == SendStatus::Queued; ++i) {
            const auto before = Clock::now();
            status = tab.submit(big);
            EXPECT_LT(Clock::now() - before, 100ms);
        }
        EXPECT_EQ(status, SendStatus::OriginFull);
        // The queue as a whole fills too; once it has stayed full for the
        // stall timeout, a caller that waits for room is told.
        const auto before = Clock::now();
        EXPECT_THROW(while (true) agent.send(big), AgentStalled);
        EXPECT_GE(Clock::now() - before, 300ms);
        EXPECT_LT(Clock::now() - before, 3s);
    }
    // The stuck agent was ended with the client, not waited for.
    EXPECT_LT(Clock::now() - started, 8s);
}

TEST(AgentClient, LongTypingGoesInPiecesThatOthersCutInAndAStopEnds) {
    AgentClient agent(fakeAgent("echo 100"));
    InputOrigin typist = agent.openOrigin(0), other = agent.openOrigin(0);
    // While the agent spends its time on a first line, the first piece waits
    // in the pipe, and the writer takes nothing more before the click is queued.
    ASSERT_EQ(other.submit(CommandLine::click(Button::Right, ButtonAction::Down)), SendStatus::Queued);
    ASSERT_TRUE(other.waitUntilTaken(2s));
    ASSERT_EQ(typist.type(std::string(2000, 'x')), SendStatus::Queued);  // ten pieces
    ASSERT_EQ(other.submit(CommandLine::click(Button::Left, ButtonAction::Down)), SendStatus::Queued);
    EXPECT_EQ(agent.nextText(2s), "C|right|down");
    const auto first = agent.nextText(2s), second = agent.nextText(2s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, CommandLine::type(std::string(200, 'x')).text());
    EXPECT_EQ(*second, "C|left|down");
    typist.stopTyping();
    const auto rest = echoed(agent);
    // The piece being read when the stop came, and at most one in the pipe.
    EXPECT_LE(rest.size(), 2u);
    for (const auto& line : rest) EXPECT_TRUE(line.starts_with("T|")) << line;
    EXPECT_TRUE(typist.waitUntilTaken(1s));
    EXPECT_EQ(typist.waitingBytes(), 0u);
}

TEST(AgentClient, AnOriginsEndReleasesOnlyWhatItHolds) {
    AgentClient agent(fakeAgent("echo 0"));
    InputOrigin a = agent.openOrigin(0), b = agent.openOrigin(0);
    a.submit(CommandLine::click(Button::Left, ButtonAction::Down));
    b.submit(CommandLine::click(Button::Right, ButtonAction::Down));
    ASSERT_TRUE(a.waitUntilTaken(2s) && b.waitUntilTaken(2s));
    EXPECT_TRUE(a.holdsInput());
    a.close();
    EXPECT_TRUE(b.holdsInput());
    EXPECT_EQ(echoed(agent), (std::vector<std::string>{"C|left|down", "C|right|down", "C|left|up"}));
    // The owner's own end lets go of everything.
    agent.abandon();
    EXPECT_EQ(echoed(agent), std::vector<std::string>{"RELEASE_ALL"});
}

TEST(AgentClient, AnEndThatCutsALineShortNeverLetsTheAgentRunThePartItGot) {
    const std::string log = testing::TempDir() + "kestrim-fake-agent-" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    {
        AgentOptions options = fakeAgent("echo 1500");
        options.extraEnvironment.push_back("KESTRIM_FAKE_LOG=" + log);
        AgentClient agent(options);
        agent.send(CommandLine::keyChord("a"));
        // Far longer than the pipe: most of it still waits when the client ends.
        agent.send(CommandLine::clipboardSet(std::string(1'000'000, 'c')));
        std::this_thread::sleep_for(200ms);
    }
    std::ifstream lines(log);
    std::string ran, line;
    while (std::getline(lines, line)) ran += line + "; ";
    EXPECT_EQ(ran, "K|a 3; ");
    std::remove(log.c_str());
}

TEST(AgentClient, AnAgentThatDiedIsReportedRatherThanWaitedFor) {
    AgentClient agent(fakeAgent("echo 0"));
    InputOrigin tab = agent.openOrigin(0);
    kill(agent.pid(), SIGKILL);
    SendStatus status = SendStatus::Queued;
    const auto deadline = Clock::now() + 3s;
    while (status == SendStatus::Queued && Clock::now() < deadline) status = tab.submit(CommandLine::keyframe());
    EXPECT_EQ(status, SendStatus::AgentGone);
    EXPECT_THROW(agent.send(CommandLine::keyframe()), AgentError);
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
