#include <gtest/gtest.h>

#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

class CursorReportsTest : public ::testing::Test {
protected:
    void report() { sim.agent().cursorReporter().reportCursor(); }
    size_t reportsAfter(double time) {
        sim.clock().set(time);
        report();
        const size_t n = cursorReports(sim).size();
        sim.clearOutput();
        return n;
    }

    SimAgent sim;
};

TEST_F(CursorReportsTest, ReportsTheMappedPointerOfARunningStream) {
    useDisplay(sim, 1512, 982);
    sim.desktop().setPointer(Point{756, 491});
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.clearOutput();
    report();
    const auto reports = cursorReports(sim);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].width, 752);
    EXPECT_EQ(reports[0].height, 490);
    EXPECT_EQ(reports[0].x, 376);
    EXPECT_EQ(reports[0].y, 245);
}

TEST_F(CursorReportsTest, ReportsMovementAtOnceAndRestOnlyAfterMoreThanOnePointTwoSeconds) {
    // Permission missing: no stream has started, so positions map into 1920x1080.
    sim.desktop().setPermissions(false, true);
    sim.desktop().setMainDisplayBounds({0, 0, 960, 540});
    sim.desktop().setPointer(Point{480, 270});
    sim.execute("STREAM|30");
    sim.clearOutput();
    sim.clock().set(0);
    report();
    const auto first = cursorReports(sim);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].width, 1920);
    EXPECT_EQ(first[0].x, 960);  // 1919 * 0.5 rounds up
    sim.clearOutput();

    EXPECT_EQ(reportsAfter(0.5), 0u);
    EXPECT_EQ(reportsAfter(1.2), 0u);
    EXPECT_EQ(reportsAfter(1.2001), 1u);
    sim.desktop().setPointer(Point{481, 270});
    EXPECT_EQ(reportsAfter(1.21), 1u);
    // A move too small to change the mapped pixel is no move.
    sim.desktop().setPointer(Point{480.9, 270});
    EXPECT_EQ(reportsAfter(1.22), 0u);
}

TEST_F(CursorReportsTest, NoneWhileTheFrameRateIsZero) {
    sim.desktop().setPointer(Point{10, 10});
    sim.agent().cursorReporter().runCycle();
    sim.desktop().setPointer(Point{20, 20});
    sim.agent().cursorReporter().runCycle();
    EXPECT_TRUE(sim.packets().empty());
}

TEST_F(CursorReportsTest, ACycleIsThirtySixTicksThenTheReapply) {
    sim.desktop().setPermissions(false, true);
    sim.execute("STREAM|30");
    sim.clearOutput();
    const double before = sim.clock().now();
    sim.agent().cursorReporter().runCycle();
    EXPECT_NEAR(sim.clock().now() - before, 36 * 0.033, 1e-9);
    // One report on the first tick, none at rest for 1.188 s, then the
    // re-apply's permission report.
    const auto packets = sim.packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<client::CursorReport>(packets[0]));
    EXPECT_EQ(std::get<client::TextLine>(packets[1]).text, "PERM|SCREEN=0");
}

}  // namespace
}  // namespace kestrim::test
