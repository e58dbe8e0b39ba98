#include <gtest/gtest.h>

#include "capture/video_packets.h"
#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A running stream of a 1920x1080 display; the first frame, a keyframe, is
// already out at clock time 0.
class FramePipelineTest : public ::testing::Test {
protected:
    void start(const std::string& line) {
        useDisplay(sim, 1920, 1080);
        startStreaming(sim, line);
        sim.clock().set(0);
        stream().deliverFrame();
        ASSERT_EQ(videoFrames(sim).size(), 1u);
        sim.clearOutput();
    }
    SimCaptureStream& stream() { return *sim.capture().stream(sim.capture().streamCount() - 1); }
    size_t framesAfterDelivering() {
        stream().deliverFrame();
        const size_t n = videoFrames(sim).size();
        sim.clearOutput();
        return n;
    }
    // The answer number of the one frame sent since the last look; nothing
    // when none was sent.
    std::optional<uint16_t> sentAnswer() {
        const auto frames = videoFrames(sim);
        sim.clearOutput();
        EXPECT_LE(frames.size(), 1u);
        if (frames.empty()) return std::nullopt;
        return frames.back().answerNumber;
    }

    SimAgent sim;
};

TEST_F(FramePipelineTest, SendsHeaderAndJpegAsOnePacket) {
    sim.desktop().setPointer(Point{100, 200});
    useDisplay(sim, 1920, 1080);
    startStreaming(sim, "STREAM|30|80|1");
    sim.clearOutput();
    stream().deliverFrame();

    const std::string jpeg = "jpeg 1920x1080 q=0.80";
    Bytes expected{0xAA, 0x55, 0x00, 0x00, 0x00, static_cast<uint8_t>(20 + jpeg.size()),
                   0x41, 0x50, 0x01, 0x00, 0x07, 0x80, 0x04, 0x38, 0x00, 0x64,
                   0x00, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x07, 0x80, 0x04, 0x38};
    expected.insert(expected.end(), jpeg.begin(), jpeg.end());
    EXPECT_EQ(sim.rawOutput(), expected);
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{1920, 1080}));
    EXPECT_FALSE(sim.agent().state().streamSettings().forceKeyframe);
}

TEST_F(FramePipelineTest, ThrottlesToTheFrameRate) {
    for (int fps : {30, 60}) {
        SCOPED_TRACE(fps);
        sim.clearOutput();
        sim.execute("STREAM|0");
        start("STREAM|" + std::to_string(fps));
        const double interval = 1.0 / fps;
        sim.clock().set(interval - 0.001);
        EXPECT_EQ(framesAfterDelivering(), 0u);
        EXPECT_FALSE(stream().lastSampleUsed());  // the stream must deliver it again later
        sim.clock().set(interval + 0.0001);
        EXPECT_EQ(framesAfterDelivering(), 1u);
        EXPECT_TRUE(stream().lastSampleUsed());
        // Measured from the last frame sent, not the last one seen.
        sim.clock().set(2 * interval);
        EXPECT_EQ(framesAfterDelivering(), 0u);
        sim.clock().set(2 * interval + 0.0002);
        EXPECT_EQ(framesAfterDelivering(), 1u);
    }
}

TEST_F(FramePipelineTest, KeyframeBypassesTheThrottleAndSurvivesAFailedEncode) {
    start("STREAM|30");
    sim.execute("KEYFRAME");
    sim.encoder().failNext(1);
    EXPECT_EQ(framesAfterDelivering(), 0u);
    EXPECT_TRUE(sim.agent().state().streamSettings().forceKeyframe);
    EXPECT_EQ(framesAfterDelivering(), 1u);  // still at time 0: only the flag lets it through
    EXPECT_FALSE(sim.agent().state().streamSettings().forceKeyframe);
    EXPECT_EQ(framesAfterDelivering(), 0u);
}

TEST_F(FramePipelineTest, KeyframeAsksTheStreamForAPictureOfTheStillScreen) {
    start("STREAM|30");
    sim.capture().clearRequests();
    sim.execute("KEYFRAME");
    EXPECT_EQ(sim.capture().requests(), std::vector<std::string>{"sample 1"});
    EXPECT_EQ(framesAfterDelivering(), 1u);  // still at time 0
}

// Where the stream delivers only on change, the last frame answers: as it
// was, or encoded anew from its pixels when the quality changed since.
TEST_F(FramePipelineTest, KeyframeRepeatsTheLastFrameWhereTheStreamCannotBeAsked) {
    sim.capture().sampleOnRequest(false);
    start("STREAM|30|80");
    sim.desktop().setPointer(Point{5000, 0});  // pinned to the right edge
    sim.execute("KEYFRAME");
    stream().settle();
    auto frames = videoFrames(sim);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(text(frames[0].jpeg), "jpeg 1920x1080 q=0.80");
    EXPECT_EQ(frames[0].cursorX, 1919);  // where the pointer is now
    EXPECT_EQ(sim.encoder().encodeCount(), 1);
    EXPECT_FALSE(sim.agent().state().streamSettings().forceKeyframe);

    sim.clearOutput();
    sim.execute("STREAM|30|50");
    sim.execute("KEYFRAME");
    stream().settle();
    frames = videoFrames(sim);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(text(frames[0].jpeg), "jpeg 1920x1080 q=0.50");
    EXPECT_EQ(sim.encoder().encodeCount(), 2);

    // A frame of the stream answered the request first: nothing more.
    sim.clearOutput();
    sim.execute("KEYFRAME");
    sim.clock().set(0.001);
    EXPECT_EQ(framesAfterDelivering(), 1u);
    stream().settle();
    EXPECT_TRUE(sim.packets().empty());
}

TEST_F(FramePipelineTest, KeyframeWhileNotStreamingOnlyMarksTheNextFrame) {
    start("STREAM|30");
    sim.execute("STREAM|0");
    sim.capture().clearRequests();
    sim.execute("KEYFRAME");
    EXPECT_EQ(sim.capture().requests(), std::vector<std::string>{});
    EXPECT_TRUE(sim.agent().state().streamSettings().forceKeyframe);
}

// The first frame taken strictly after KEYFRAME|N was read carries N and goes
// out at once; one taken before goes out as it would have, without it.
TEST_F(FramePipelineTest, ANumberedKeyframeIsAnsweredByTheFirstFrameTakenAfterIt) {
    start("STREAM|30");
    sim.clock().set(5);
    sim.execute("KEYFRAME|7");
    EXPECT_EQ(sim.capture().requests().back(), "sample 1");
    const auto answerOf = [&](std::optional<double> takenAt) {
        if (takenAt) {
            stream().deliverFrameTakenAt(*takenAt);
        } else {
            stream().deliverFrame();
        }
        return sentAnswer();
    };
    EXPECT_EQ(answerOf(4.9), 0);             // taken before; the keyframe flag lets it through
    EXPECT_EQ(answerOf(5.0), std::nullopt);  // the same moment is not after; throttled
    EXPECT_EQ(answerOf(std::nullopt), std::nullopt);  // no moment: never an answer
    EXPECT_EQ(answerOf(5.001), 7);           // through the throttle, as a keyframe
    EXPECT_EQ(answerOf(5.002), std::nullopt);
    sim.clock().set(6);
    EXPECT_EQ(answerOf(6), 0);
}

TEST_F(FramePipelineTest, AFrameCarriesTheLastNumberAskedBeforeItsPixels) {
    start("STREAM|30");
    for (int n = 1; n <= 3; ++n) {
        sim.clock().set(n);
        sim.execute("KEYFRAME|" + std::to_string(n));
    }
    sim.clock().set(4);
    sim.execute("KEYFRAME|4");
    sim.execute("KEYFRAME|5");
    const std::pair<double, uint16_t> frames[] = {{2.5, 2}, {3.5, 3}, {4.5, 5}, {4.6, 0}};
    for (const auto& [takenAt, answer] : frames) {
        sim.clock().set(takenAt + 1);  // past the throttle
        stream().deliverFrameTakenAt(takenAt);
        EXPECT_EQ(sentAnswer(), answer) << takenAt;
    }
}

// Numbers asked while streaming is off wait for the first frame of the next
// stream, which answers them all with the last; so many cannot be held, but
// the last is never the one let go.
TEST_F(FramePipelineTest, NumbersAskedWhileNotStreamingGoToTheNextStreamsFirstFrame) {
    start("STREAM|30");
    sim.execute("STREAM|0");
    for (int n = 1; n <= 1000; ++n) sim.execute("KEYFRAME|" + std::to_string(n));
    startStreaming(sim, "STREAM|30");
    sim.clock().advance(0.001);
    stream().deliverFrameTakenAt(sim.clock().now());
    EXPECT_EQ(sentAnswer(), 1000);
}

// A stream that cannot be asked for a picture says when the screen is still
// what its last image showed: the last frame then answers, as long as it is
// that image.
TEST_F(FramePipelineTest, AStillScreenAnswersWithTheLastFrameWhereTheStreamVouchesForIt) {
    sim.capture().sampleOnRequest(false);
    start("STREAM|30");
    sim.clock().set(1);
    sim.execute("KEYFRAME|5");
    stream().settle();
    EXPECT_EQ(sentAnswer(), 0);  // the last frame at once, as for any KEYFRAME

    stream().deliverUnchanged(0.5);
    EXPECT_EQ(sentAnswer(), std::nullopt);
    stream().deliverUnchanged(1.5);
    EXPECT_EQ(sentAnswer(), 5);
    EXPECT_EQ(sim.encoder().encodeCount(), 1);  // the same JPEG again
    stream().deliverUnchanged(2);
    EXPECT_EQ(sentAnswer(), std::nullopt);

    // A picture was dropped since the last frame: that frame no longer vouches for the screen.
    sim.clock().set(3);
    sim.execute("KEYFRAME|6");
    stream().settle();
    sim.clearOutput();
    stream().deliverFrameTakenAt(2.9);  // throttled: the keyframe flag went with the repeat
    stream().deliverUnchanged(3.5);
    EXPECT_EQ(sentAnswer(), std::nullopt);
    stream().deliverFrameTakenAt(3.6);
    EXPECT_EQ(sentAnswer(), 6);
}

TEST_F(FramePipelineTest, UnusableSamplesChangeNothing) {
    start("STREAM|30");
    sim.execute("KEYFRAME");
    stream().deliverFrameWithoutImage();
    stream().deliverFrameOfSize(15, 600);
    stream().deliverFrameOfSize(600, 15);
    EXPECT_TRUE(sim.packets().empty());
    EXPECT_EQ(sim.encoder().encodeCount(), 1);  // the first frame only
    EXPECT_TRUE(sim.agent().state().streamSettings().forceKeyframe);

    // Without the keyframe, the throttle still counts from the first frame.
    sim.agent().state().clearKeyframe();
    sim.clock().set(0.034);
    EXPECT_EQ(framesAfterDelivering(), 1u);
}

TEST_F(FramePipelineTest, NothingGoesOutWhileTheFrameRateIsZeroEvenForAKeyframe) {
    start("STREAM|30");
    sim.execute("STREAM|0");
    sim.execute("KEYFRAME");
    sim.clock().set(10);
    EXPECT_EQ(framesAfterDelivering(), 0u);
    EXPECT_EQ(sim.encoder().encodeCount(), 1);
}

TEST_F(FramePipelineTest, EachFrameTakesTheCurrentQualityAndItsOwnSize) {
    start("STREAM|30|80|0.5");
    sim.execute("STREAM|30|50");
    sim.clock().set(1);
    stream().deliverFrameOfSize(640, 360);
    const auto frames = videoFrames(sim);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(text(frames[0].jpeg), "jpeg 640x360 q=0.50");
    EXPECT_EQ(sim.agent().state().outputSize(), (FrameSize{640, 360}));
}

// A backend that reads the pointer with the image is believed over the
// desktop; a pointer off the display is pinned to its nearest edge.
TEST_F(FramePipelineTest, APointerReadWithTheImageStandsForTheDesktops) {
    sim.desktop().setPointer(Point{100, 200});
    start("STREAM|30");
    const std::pair<Point, std::pair<int64_t, int64_t>> cases[] = {
        {Point{0.5, 0.25}, {960, 270}},
        {Point{1.5, -0.2}, {1919, 0}},
    };
    double now = 0;
    for (const auto& [fraction, expected] : cases) {
        sim.clock().set(now += 0.1);
        stream().deliverFrameWithPointer(fraction);
        const auto frames = videoFrames(sim);
        sim.clearOutput();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].cursorX, expected.first);
        EXPECT_EQ(frames[0].cursorY, expected.second);
    }
}

TEST_F(FramePipelineTest, AFrameCountsAsACursorReport) {
    start("STREAM|30");
    sim.agent().cursorReporter().reportCursor();
    EXPECT_TRUE(sim.packets().empty());
    sim.desktop().setPointer(Point{5, 5});
    sim.agent().cursorReporter().reportCursor();
    EXPECT_EQ(cursorReports(sim).size(), 1u);
}

}  // namespace
}  // namespace kestrim::test
