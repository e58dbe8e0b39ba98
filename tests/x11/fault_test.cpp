#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x11_fixtures.h"
#include "tests/x11/x_client.h"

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

// What the agent is in the middle of when its X server goes away: what it
// is sent, and the clients that keep it busy.
struct Activity {
    const char* name;  // as a test's name
    std::function<std::string()> burst;
    std::vector<std::string> helper = {};  // a client run beside it, if any
    std::string_view helperInput = {};
    // Large enough that reading it keeps the agent busy, where that matters.
    std::pair<int, int> screen = {800, 600};
};

void PrintTo(const Activity& activity, std::ostream* out) { *out << activity.name; }

std::string pointerBurst() {
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "A|0." + std::to_string(i % 97) + "|0." + std::to_string(i % 89) + (i % 7 ? "\n" : "|click\n") +
                 "M|3|-2\nS|0|-45\nC|right|" + (i % 2 ? "down\n" : "up\n");
    return lines;
}

// Clicking into a field and typing into it: letters on the layout's keys,
// and characters that need spare keycodes.
std::string typingBurst() {
    const std::string text = std::string(20, 'q') + "\xC3\xA9\xC3\xBC\xE2\x82\xAC\xC5\x81\xF0\x9F\x98\x80";
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "A|0.4|0.6|click\nT|" + base64::encode(text) + "\nK|ctrl+shift+z\n";
    return lines;
}

const std::string& mebibyte() {
    static const std::string text(1 << 20, 'c');
    return text;
}

const Activity kActivities[] = {
    {"PointerBurst", pointerBurst, {}},
    {"Stream", [] { return std::string("STREAM|60|80|0.5\n"); },
     {"sh", "-c", "while :; do xsetroot -solid red; xsetroot -solid blue; done"}, {}, {3840, 2160}},
    {"Typing", typingBurst, {}},
    {"ReadingALongClipboardText", [] { return std::string("CLIP_GET\n"); },
     {"xclip", "-i", "-selection", "clipboard", "-loops", "100"}, mebibyte()},
    {"ServingALongClipboardText", [] { return "CLIP_SET|" + base64::encode(mebibyte()) + "\n"; },
     {"sh", "-c", "sleep 0.3; while :; do xclip -o -selection clipboard >/dev/null; done"}},
};

class XServerDyingMid : public testing::TestWithParam<Activity> {};

// The server dies in the middle of each of these, at a moment that moves a
// little from run to run, many runs each: the agent stays alive and says
// nothing about it, answers the commands that follow, and exits 0 at the end
// of its input.
TEST_P(XServerDyingMid, NeverEndsTheAgent) {
    const Activity& activity = GetParam();
    constexpr int kRuns = 12;
    int ended = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << activity.name << ", run " << run);
        auto server = std::make_unique<Xvfb>(activity.screen.first, activity.screen.second);
        std::optional<XClient> helper;
        if (!activity.helper.empty()) {
            helper.emplace(activity.helper, *server);
            helper->write(activity.helperInput);
            helper->closeInput();
            std::this_thread::sleep_for(200ms);  // the helper is at work
        }
        AgentProcess agent(KESTRIM_AGENT, on(*server));
        ASSERT_TRUE(agent.skipAnnouncements());
        // Written again and again until well after the server is gone,
        // and read as it comes, so that the agent never waits for its parent.
        std::atomic<bool> stop{false};
        std::thread writer([&, burst = activity.burst()] {
            try {
                while (!stop) {
                    agent.write(burst);
                    std::this_thread::sleep_for(5ms);
                }
            } catch (const std::exception&) {  // the agent ended first
            }
        });
        // Other lines (PERM|SCREEN=0 from the stream's retries) may come
        // after the last reply.
        std::optional<std::string> lastReply;
        std::thread reader([&] {
            for (const auto& packet : agent.readToEnd(60s))
                if (const auto* text = std::get_if<client::TextLine>(&packet); text && text->text.starts_with("CLIP|"))
                    lastReply = text->text;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 40 * run));
        // Half the time as it crashes: mid-request.
        if (run % 2) server->killAbruptly();
        server->kill();
        // Its work was to be going on as the server died; from now on it would
        // only reach for the display number, which another test's server may take.
        helper.reset();
        std::this_thread::sleep_for(300ms);
        stop = true;
        writer.join();
        try {
            agent.writeLine("CLIP_GET");
        } catch (const std::exception&) {  // the agent is gone; the checks below say how
        }
        agent.closeInput();
        reader.join();
        const auto status = agent.wait();
        const bool clean = exitedCleanly(status) && agent.standardError().empty();
        EXPECT_TRUE(clean) << (status && WIFSIGNALED(*status) ? "killed by signal " + std::to_string(WTERMSIG(*status))
                                                              : "exit status or standard error")
                           << "; standard error: " << agent.standardError();
        EXPECT_EQ(lastReply, "CLIP|") << "the last command's answer";
        ended += !clean;
    }
    std::cout << activity.name << ": the agent ended badly in " << ended << " of " << kRuns << " runs\n";
}

INSTANTIATE_TEST_SUITE_P(Faults, XServerDyingMid, testing::ValuesIn(kActivities),
                         [](const testing::TestParamInfo<Activity>& info) { return std::string(info.param.name); });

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
