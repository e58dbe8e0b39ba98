#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/agent_process.h"

namespace kestrim::test {
namespace {

// The simulated agent starts every stream at once and never captures a
// frame, so what comes back is the start report and cursor reports.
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

}  // namespace
}  // namespace kestrim::test
