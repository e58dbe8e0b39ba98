#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

// The simulated agent starts every stream at once and captures a frame only
// for a KEYFRAME, so what comes back is the start report and cursor reports.
TEST(StreamingProcess, ReportsTheCursorInTheBackgroundAndEndsCleanlyWhileStreaming) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "end of input");
        AgentProcess agent(KESTRIM_SIM_AGENT);
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("STREAM|30|80|0.5");
        EXPECT_EQ(agent.nextText(), "PERM|SCREEN=1");
        // A report measured just before the start took effect describes the
        // 1920x1080 default and may still follow the start report.
        bool sizedToTheStream = false;
        for (int i = 0; i < 2 && !sizedToTheStream; ++i) {
            const auto packet = agent.nextPacket();
            ASSERT_TRUE(packet);
            const auto* report = std::get_if<client::CursorReport>(&*packet);
            ASSERT_TRUE(report);
            sizedToTheStream = report->width == 720 && report->height == 450;
            if (!sizedToTheStream) {
                EXPECT_EQ(report->width, 1920);
                EXPECT_EQ(report->height, 1080);
            }
        }
        EXPECT_TRUE(sizedToTheStream);
        if (bySignal) {
            agent.signal(SIGTERM);
        } else {
            agent.closeInput();
        }
        EXPECT_TRUE(exitedCleanly(agent.wait()));
        EXPECT_EQ(agent.standardError(), "");
    }
}

void startStreaming(AgentProcess& agent) {
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine("STREAM|30|80|0.5");
    ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
}

// KEYFRAME|N names its frame with an integer of 1..65535 read by the
// argument rules; any other field leaves it a plain KEYFRAME, whose frame
// carries 0.
TEST(StreamingProcess, AKeyframeNamesItsFrameWithAValidNumberOnly) {
    AgentProcess agent(KESTRIM_SIM_AGENT);
    startStreaming(agent);
    const std::pair<const char*, uint16_t> cases[] = {
        {"KEYFRAME|7", 7},          {"KEYFRAME", 0},        {"KEYFRAME|+300|2", 300}, {"KEYFRAME|65535", 65535},
        {"KEYFRAME|0", 0},          {"KEYFRAME|65536", 0},  {"KEYFRAME|-4", 0},       {"KEYFRAME|x", 0},
        {"KEYFRAME| 5", 0},         {"KEYFRAME|5.0", 0},    {"KEYFRAME|", 0},         {"  KEYFRAME|0012  ", 12},
    };
    for (const auto& [line, answer] : cases) {
        agent.writeLine(line);
        const auto frame = agent.nextFrame();
        ASSERT_TRUE(frame) << line;
        EXPECT_EQ(frame->answerNumber, answer) << line;
        EXPECT_EQ(std::pair(frame->width, frame->height), std::pair(uint16_t{720}, uint16_t{450})) << line;
    }
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// Three numbered KEYFRAMEs read one after another: each is answered once, by
// the first frame taken after it, which carries the last number read before
// it; the last number always comes, and no number comes twice.
TEST(StreamingProcess, SeveralNumberedKeyframesAreEachAnsweredOnce) {
    AgentProcess agent(KESTRIM_SIM_AGENT);
    startStreaming(agent);
    for (int round = 0; round < 20; ++round) {
        const int base = round * 3;
        agent.write("KEYFRAME|" + std::to_string(base + 1) + "\nKEYFRAME|" + std::to_string(base + 2) +
                    "\nKEYFRAME|" + std::to_string(base + 3) + "\n");
        // Frames that answer nothing may come between, or be throttled away.
        std::vector<uint16_t> answers;
        while (answers.empty() || answers.back() < base + 3) {
            const auto next = agent.nextFrame();
            ASSERT_TRUE(next) << round;
            if (next->answerNumber) answers.push_back(next->answerNumber);
        }
        EXPECT_TRUE(std::is_sorted(answers.begin(), answers.end()) &&
                    std::adjacent_find(answers.begin(), answers.end()) == answers.end())
            << round;
        EXPECT_GT(answers.front(), base) << round;
        EXPECT_EQ(answers.back(), base + 3) << round;
    }
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
