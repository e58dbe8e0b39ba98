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

// Keeps the X server's picture changing, so that frames keep coming.
class ScreenChurn {
public:
    explicit ScreenChurn(const Xvfb& server) : painter_(server), thread_([this] {
        for (int i = 0; !stop_; ++i) {
            painter_.fill({i * 37 % 256, i * 91 % 256, i * 13 % 256});
            std::this_thread::sleep_for(10ms);
        }
    }) {}
    ~ScreenChurn() {
        stop_ = true;
        thread_.join();
    }

private:
    Painter painter_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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

}  // namespace
}  // namespace kestrim::test
