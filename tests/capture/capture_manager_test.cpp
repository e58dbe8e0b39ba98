#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>

#include "capture/capture_size.h"
#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

using Lines = std::vector<std::string>;

void runCycle(SimAgent& sim) { sim.agent().cursorReporter().runCycle(); }

TEST(CaptureSize, FollowsTheRoundingRulesAndMinimums) {
    struct Case {
        double w, h, scale;
        FrameSize expected;
    };
    const Case cases[] = {
        {1920, 1080, 1.0, {1920, 1080}}, {1920, 1080, 0.4, {768, 432}}, {1512, 982, 0.5, {752, 490}},
        {1366, 768, 0.75, {1024, 576}},  {720, 400, 0.4, {320, 180}},   {0, 0, 1.0, {320, 180}},
        {1000, 363, 1.0, {1000, 362}},   {2561, 1441, 1.0, {2560, 1440}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureSize(c.w, c.h, c.scale), c.expected) << c.w << "x" << c.h << " at " << c.scale;
}

TEST(CaptureManager, StartsOneStreamOfTheMainDisplayAndAnnouncesIt) {
    SimAgent sim;
    useDisplay(sim, 1512, 982);
    sim.execute("STREAM|30|80|0.5");
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
    EXPECT_TRUE(sim.texts().empty());
    sim.capture().completeNext();
    EXPECT_EQ(sim.capture().requests(),
              (Lines{"content", "create 1 display=1 752x490 fps=30 depth=5", "addOutput 1", "start 1"}));
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{1920, 1080}));  // not before the start is confirmed
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{752, 490}));

    // The settings now match: the periodic re-apply asks for nothing.
    sim.capture().clearRequests();
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());
}

TEST(CaptureManager, WithoutPermissionReportsAtOnceAndAtEveryReapplyUntilGranted) {
    SimAgent sim([](SimDesktop& d) { d.setPermissions(false, true); });
    sim.execute("STREAM|30");
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=0"});
    runCycle(sim);
    runCycle(sim);
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=0", "PERM|SCREEN=0", "PERM|SCREEN=0"}));
    EXPECT_TRUE(sim.capture().requests().empty());

    sim.desktop().setPermissions(true, true);
    runCycle(sim);
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts().back(), "PERM|SCREEN=1");
}

TEST(CaptureManager, EachWayAStartCanFailLeavesItIdleForTheNextReapply) {
    struct Case {
        const char* what;
        std::function<void(SimAgent&)> fail;
        Lines texts;
    };
    const Case cases[] = {
        {"content refused", [](SimAgent& s) { s.capture().completeNext("no access"); }, {"PERM|SCREEN=0"}},
        {"no display",
         [](SimAgent& s) {
             s.capture().setDisplays({});
             s.capture().completeNext();
         },
         {"PERM|SCREEN=0"}},
        {"output refused",
         [](SimAgent& s) {
             s.capture().refuseOutputs(true);
             s.capture().completeNext();
         },
         {}},
        {"start refused",
         [](SimAgent& s) {
             s.capture().completeNext();
             s.capture().completeNext("declined");
         },
         {"PERM|SCREEN=0"}},
    };
    for (const auto& c : cases) {
        SimAgent sim;
        sim.execute("STREAM|30");
        c.fail(sim);
        EXPECT_EQ(sim.texts(), c.texts) << c.what;
        EXPECT_EQ(sim.capture().pendingCompletions(), 0u) << c.what;

        sim.capture().setDisplays({{1, 1440, 900}});
        sim.capture().refuseOutputs(false);
        sim.capture().clearRequests();
        runCycle(sim);
        EXPECT_EQ(sim.capture().requests(), Lines{"content"}) << c.what << ": not retried";
    }
}

TEST(CaptureManager, AStopWhileStartingWinsTheStartStopsWhatItMadeAndReportsNothing) {
    SimAgent sim;
    sim.execute("STREAM|30");
    sim.execute("STREAM|0");
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_TRUE(sim.texts().empty());
    EXPECT_EQ(sim.capture().requests(),
              (Lines{"content", "create 1 display=1 1440x900 fps=30 depth=5", "addOutput 1", "start 1", "stop 1"}));
    sim.capture().clearRequests();
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());
}

TEST(CaptureManager, AStartOvertakenByAStopAndANewStartLeavesOnlyTheNewStreamRunning) {
    SimAgent sim;
    sim.execute("STREAM|30");
    sim.execute("STREAM|0");
    sim.execute("STREAM|20");
    while (sim.capture().completeNext()) {
    }
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});
    const Lines requests = sim.capture().requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "stop 1"), requests.end());
    EXPECT_EQ(std::find(requests.begin(), requests.end(), "stop 2"), requests.end());
    sim.capture().clearRequests();
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty()) << "the running stream is the one asked for";
}

TEST(CaptureManager, ApplyWhileStartingDoesNothingAndTwoAppliesAtOnceStartOneStream) {
    SimAgent sim;
    sim.execute("STREAM|30");
    sim.execute("STREAM|20|80|0.6");
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
}

TEST(CaptureManager, TwoAppliesRacingPastThePermissionCheckStartOneStream) {
    SimAgent sim;
    sim.agent().state().changeStreamSettings([](StreamSettings& s) { return s.fps = 30; });
    // Both threads pass the check of a start in flight before either marks one.
    std::barrier bothChecked(2);
    sim.desktop().observeScreenCaptureChecks([&] { bothChecked.arrive_and_wait(); });
    std::thread other([&] { sim.agent().captureManager().applyCaptureSettings(); });
    sim.agent().captureManager().applyCaptureSettings();
    other.join();
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
}

TEST(CaptureManager, StopNoticeForgetsOnlyTheStoredStream) {
    SimAgent sim;
    startStreaming(sim, "STREAM|30");
    sim.execute("STREAM|0");
    startStreaming(sim, "STREAM|30");
    ASSERT_EQ(sim.capture().streamCount(), 2u);
    sim.capture().clearRequests();

    sim.capture().stream(0)->stopByItself("old news");
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());

    sim.capture().stream(1)->stopByItself("display gone");
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=1", "PERM|SCREEN=1"}));  // silently forgotten
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts().size(), 3u);
}

TEST(CaptureManager, AfterTheUserStopsCaptureOnlyANewStreamCommandStartsItAgain) {
    SimAgent sim;
    startStreaming(sim, "STREAM|30");
    sim.capture().clearRequests();

    sim.capture().stream(0)->stopByItself("stopped by the user", true);
    runCycle(sim);
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});

    // The same settings again: still a new command from the parent.
    startStreaming(sim, "STREAM|30");
    EXPECT_EQ(sim.capture().requests().front(), "content");
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=1", "PERM|SCREEN=1"}));

    // The hold ended with that command: a later stop of another cause is
    // retried by the re-apply again.
    sim.capture().clearRequests();
    sim.capture().stream(1)->stopByItself("display gone");
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
}

TEST(CaptureManager, RefusedUpdateIsAskedAgainAtEveryReapplyUntilItSucceeds) {
    SimAgent sim;
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.capture().clearRequests();

    sim.execute("STREAM|15|80|0.4");
    EXPECT_EQ(sim.capture().requests(), Lines{"update 1 768x432 fps=15"});
    sim.capture().completeNext("busy");
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{960, 540}));
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), (Lines{"update 1 768x432 fps=15", "update 1 768x432 fps=15"}));
    sim.capture().completeNext();
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{768, 432}));
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests().size(), 2u);
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});
}

TEST(CaptureManager, WithoutPermissionARunningStreamIsKeptUnchanged) {
    SimAgent sim;
    startStreaming(sim, "STREAM|30");
    sim.capture().clearRequests();
    sim.desktop().setPermissions(false, true);
    sim.execute("STREAM|15");
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=1", "PERM|SCREEN=0"}));
    EXPECT_TRUE(sim.capture().requests().empty());
    // Still the stored stream: its own stop notice is heard.
    sim.capture().stream(0)->stopByItself("gone");
    sim.desktop().setPermissions(true, true);
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
}

// Where the check's refusal may be wrong (on macOS it can refuse a child
// process that has the permission), a running stream shows that capture is
// permitted after all.
TEST(CaptureManager, WhereARefusalMayBeWrongARunningStreamIsReconfigured) {
    SimAgent sim([](SimDesktop& d) { d.setScreenCaptureRefusalFinal(false); });
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.capture().clearRequests();
    sim.desktop().setPermissions(false, true);
    sim.execute("STREAM|15");
    EXPECT_EQ(sim.capture().requests(), Lines{"update 1 960x540 fps=15"});
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});
}

// Where a refused check may be wrong, the capture service is asked all the
// same, at most once a second, and its answer is what the parent hears.
TEST(CaptureManager, WhereARefusalMayBeWrongTheServiceIsAskedAtMostOnceASecond) {
    SimAgent sim([](SimDesktop& d) {
        d.setPermissions(false, true);
        d.setScreenCaptureRefusalFinal(false);
    });
    sim.execute("STREAM|30");
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
    EXPECT_TRUE(sim.texts().empty());
    sim.capture().completeNext("not permitted");
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=0"});

    sim.execute("STREAM|20");  // within the second: the check's word stands
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=0", "PERM|SCREEN=0"}));

    runCycle(sim);  // the permission was there after all
    EXPECT_EQ(sim.capture().requests(), (Lines{"content", "content"}));
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts().back(), "PERM|SCREEN=1");
}

// A stream can fall silent without a stop notice, and a start's completions
// can fail to come: either way the re-apply starts a new stream.
TEST(CaptureManager, AStreamThatFellSilentIsReplacedAtTheNextReapply) {
    SimAgent sim;
    startStreaming(sim, "STREAM|30");
    sim.capture().clearRequests();
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());

    sim.capture().stream(0)->loseDelivery();
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), (Lines{"stop 1", "content"}));
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts(), (Lines{"PERM|SCREEN=1", "PERM|SCREEN=1"}));
}

TEST(CaptureManager, AStartWhoseCompletionsNeverComeIsAbandonedAfterTenSeconds) {
    SimAgent sim;
    sim.execute("STREAM|30");
    const double asked = sim.clock().now();
    while (sim.clock().now() - asked < ScreenCaptureManager::kStartLostAfterSeconds - 1.2) runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"content"});
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), (Lines{"content", "content"}));

    // The lost start's answer comes after all: what it made is stopped, and
    // only the new start's stream runs.
    sim.capture().completeNext();
    sim.capture().completeNext();
    sim.capture().completeNext();
    sim.capture().completeNext();
    EXPECT_EQ(sim.texts(), Lines{"PERM|SCREEN=1"});
    EXPECT_EQ(sim.capture().requests().back(), "stop 1");
}

TEST(CaptureManager, OnlyFrameRateAndScaleBeyondToleranceReconfigure) {
    SimAgent sim;
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.capture().clearRequests();

    sim.execute("STREAM|30|50");
    sim.execute("STREAM|30|50|0.51");
    runCycle(sim);
    EXPECT_TRUE(sim.capture().requests().empty());

    // Small steps that add up are picked up by the re-apply.
    sim.execute("STREAM|30|50|0.52");
    EXPECT_TRUE(sim.capture().requests().empty());
    runCycle(sim);
    EXPECT_EQ(sim.capture().requests(), Lines{"update 1 992x562 fps=30"});
    sim.capture().completeNext();

    sim.execute("STREAM|60");
    EXPECT_EQ(sim.capture().requests().back(), "update 1 992x562 fps=60");
}

TEST(CaptureManager, StoppingForgetsTheStreamButKeepsTheOutputSize) {
    SimAgent sim;
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.execute("STREAM|0");
    EXPECT_EQ(sim.capture().requests().back(), "stop 1");
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{960, 540}));
    // A stream is started afresh, not updated.
    sim.execute("STREAM|30|80|0.5");
    EXPECT_EQ(sim.capture().requests().back(), "content");
}

TEST(CaptureManager, EndOfInputStopsTheStream) {
    SimAgent sim;
    startStreaming(sim, "STREAM|30");
    sim.serve("");
    EXPECT_EQ(sim.capture().requests().back(), "stop 1");
}

TEST(CaptureManager, CapturesTheFirstDisplayWhenTheMainOneIsNotListed) {
    SimAgent sim;
    sim.desktop().setMainDisplayBounds({0, 0, 1920, 1080});
    sim.capture().setDisplays({{7, 1280, 800}, {9, 3000, 2000}});
    startStreaming(sim, "STREAM|30|80|0.5");
    EXPECT_EQ(sim.capture().requests()[1], "create 1 display=7 640x400 fps=30 depth=5");
    // Updates are sized from the main display's bounds.
    sim.execute("STREAM|30|80|1");
    EXPECT_EQ(sim.capture().requests().back(), "update 1 1920x1080 fps=30");
}

// The main display grows, shrinks or moves to another monitor while
// streaming: within a tick the stream follows, sized by the same scale.
TEST(CaptureManager, FollowsTheMainDisplayAsItChanges) {
    SimAgent sim;
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|0.5");
    sim.capture().clearRequests();
    sim.agent().captureManager().followMainDisplay();
    EXPECT_TRUE(sim.capture().requests().empty());  // nothing changed

    sim.desktop().setMainDisplayBounds({0, 0, 1280, 720});
    sim.agent().captureManager().followMainDisplay();
    EXPECT_EQ(sim.capture().requests(), Lines{"update 1 640x360 fps=30"});
    ASSERT_TRUE(sim.capture().completeNext());
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{640, 360}));
    sim.capture().clearRequests();
    sim.agent().captureManager().followMainDisplay();
    EXPECT_TRUE(sim.capture().requests().empty());

    // Another monitor becomes the main one: a stream of it replaces the old.
    sim.capture().setDisplays({{1, 1280, 720}, {2, 1000, 800}});
    sim.desktop().setMainDisplayId(2);
    sim.desktop().setMainDisplayBounds({0, 0, 1000, 800});
    sim.clearOutput();
    sim.agent().cursorReporter().runCycle();
    EXPECT_EQ(sim.capture().requests(), (Lines{"stop 1", "content"}));
    ASSERT_TRUE(sim.capture().completeNext());
    ASSERT_TRUE(sim.capture().completeNext());
    EXPECT_EQ(sim.capture().requests()[2], "create 2 display=2 496x400 fps=30 depth=5");
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{496, 400}));
}

}  // namespace
}  // namespace kestrim::test
