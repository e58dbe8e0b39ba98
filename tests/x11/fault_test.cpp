#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x11_fixtures.h"

// Faults a parent or the desktop can throw at the agent: each ends with
// exit status 0, whole packets and nothing held on the X server.
namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

ChildOptions on(const Xvfb& server) { return {.environment = {server.environment()}, .unsetDisplay = false, .eventLog = false}; }

TEST(Faults, ParentClosingOutputMidFrameReleasesHeldInputAndExitsCleanly) {
    Xvfb server(1280, 800);
    ScreenChurn churn(server);
    AgentProcess agent(KESTRIM_AGENT, on(server));
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("C|left|down");
    agent.writeLine("K|shift");
    agent.writeLine("STREAM|60|96|1.0");
    ASSERT_TRUE(agent.nextFrame());
    std::this_thread::sleep_for(300ms);  // the pipe fills; the agent blocks inside a frame
    agent.closeOutput();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
    EXPECT_FALSE(inputHeldOnServer(server.display()));
    EXPECT_EQ(agent.standardError(), "");
}

TEST(Faults, TerminationInTheMiddleOfTypingOrChordsLeavesNothingDown) {
    const std::string longText = base64::encode(std::string(20000, 'q') + "\n");
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"long T", {"T|" + longText}},
        {"chords", std::vector<std::string>(3000, "K|ctrl+alt+shift+cmd+z")},
    };
    for (const auto& [name, lines] : cases) {
        for (int signo : {SIGTERM, SIGINT}) {
            Xvfb server(800, 600);
            AgentProcess agent(KESTRIM_AGENT, on(server));
            ASSERT_TRUE(agent.skipAnnouncements());
            std::string burst;
            for (const auto& line : lines) burst += line + "\n";
            std::thread writer([&] {
                try {
                    agent.write(burst);
                } catch (const std::exception&) {  // the agent ended first
                }
            });
            std::this_thread::sleep_for(150ms);
            agent.signal(signo);
            EXPECT_TRUE(exitedCleanly(agent.wait())) << name;
            writer.join();
            EXPECT_FALSE(inputHeldOnServer(server.display())) << name << " signal " << signo;
        }
    }
}

TEST(Faults, LosingTheXServerWhileStreamingAndTypingKeepsTheAgentServing) {
    auto server = std::make_unique<Xvfb>(800, 600);
    AgentProcess agent(KESTRIM_AGENT, on(*server));
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("STREAM|30|80|0.5");
    ASSERT_TRUE(agent.nextFrame());
    agent.writeLine("T|" + base64::encode(std::string(5000, 'x')));
    server->kill();
    agent.writeLine("T|" + base64::encode("after"));
    agent.writeLine("CLIP_GET");
    std::optional<std::string> reply;
    while ((reply = agent.nextText(10s)) && reply->rfind("CLIP|", 0) != 0) {
    }
    EXPECT_EQ(reply, "CLIP|");
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

TEST(Faults, ParentThatStopsReadingStallsTheAgentWithoutGrowthAndResumesWithWholePackets) {
    Xvfb server(1280, 800);
    ScreenChurn churn(server);
    AgentProcess agent(KESTRIM_AGENT, on(server));
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("STREAM|60|80|1.0");
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(agent.nextFrame());
    const long before = agent.residentKilobytes();
    std::this_thread::sleep_for(4s);  // nobody reads: the agent blocks on its output
    const long during = agent.residentKilobytes();
    EXPECT_LT(during, before * 11 / 10 + 1024) << "before " << before << " kB, during " << during << " kB";
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(agent.nextFrame());  // decoding throws on a broken packet
    agent.closeInput();
    agent.readToEnd();
    EXPECT_TRUE(exitedCleanly(agent.wait()));
}

// The first X connection must not take the number of a standard descriptor
// the parent left closed: commands would be read from the X socket, or
// packets written into it.
TEST(Faults, StandardDescriptorsClosedAtLaunchActAsDevNull) {
    {
        SCOPED_TRACE("standard input closed: an empty input");
        Xvfb server(800, 600);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}, .closedDescriptors = {0}});
        std::vector<std::string> texts;
        for (const auto& packet : agent.readToEnd())
            if (const auto* text = std::get_if<client::TextLine>(&packet)) texts.push_back(text->text);
        EXPECT_EQ(texts, (std::vector<std::string>{"PERM|SCREEN=1", "PERM|AX=1", "READY|800|600"}));
        EXPECT_TRUE(exitedCleanly(agent.wait()));
    }
    {
        SCOPED_TRACE("standard output closed: a parent that is gone");
        Xvfb server(800, 600);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}, .closedDescriptors = {1}});
        EXPECT_TRUE(exitedCleanly(agent.wait()));
        EXPECT_EQ(agent.standardError(), "");
    }
    {
        SCOPED_TRACE("standard error closed: serves as ever");
        Xvfb server(800, 600);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}, .closedDescriptors = {2}});
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("CLIP_SET|" + base64::encode("kept"));
        EXPECT_EQ(agent.nextText(), "OK|CLIP_SET");
        agent.writeLine("CLIP_GET");
        EXPECT_EQ(agent.nextText(), "CLIP|" + base64::encode("kept"));
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// Several runtimes hand their children non-blocking pipes: input not there
// yet and output that is full are waited for, not taken for an end.
TEST(Faults, NonBlockingStandardInputAndOutputAreWaitedOn) {
    const struct {
        bool input, output;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("non-blocking") + (c.input ? " input" : "") + (c.output ? " output" : ""));
        Xvfb server(1280, 800);
        ScreenChurn churn(server);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()},
                                           .nonBlockingInput = c.input,
                                           .nonBlockingOutput = c.output});
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("STREAM|60|96|1.0");
        ASSERT_TRUE(agent.nextFrame());
        ASSERT_TRUE(agent.outputFills());  // the parent stops reading until its pipe is full
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(agent.nextFrame());
        agent.writeLine("CLIP_SET|" + base64::encode("still here"));
        EXPECT_EQ(agent.nextText(), "OK|CLIP_SET");
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// STREAM|0 sent while a start is in flight is the last word: the stream does
// not come back, not even announced, when the start completes.
TEST(Faults, AStreamStoppedWhileStartingStaysStopped) {
    Xvfb server(800, 600);
    AgentProcess agent(KESTRIM_AGENT, on(server));
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.write("STREAM|30\nSTREAM|0\n");
    // Long enough for the start to complete and a periodic re-apply to run.
    const auto packet = agent.nextPacket(3s);
    EXPECT_FALSE(packet) << (packet && std::holds_alternative<client::TextLine>(*packet)
                                 ? std::get<client::TextLine>(*packet).text
                                 : std::string("a frame or cursor report"));
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
