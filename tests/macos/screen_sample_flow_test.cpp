#include <gtest/gtest.h>

#include <vector>

#include "platform/macos/screen_sample_flow.h"
#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

using macos::ScreenFrameStatus;
using macos::ScreenSampleFlow;

// A picture as the system would hand it over, here pixels in memory.
struct Picture {
    ImageView view;
    std::vector<uint8_t> pixels;
};

ScreenSampleFlow::Frame picture(int width, int height) {
    auto made = std::make_shared<Picture>();
    made->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x80);
    made->view = ImageView{made->pixels.data(), width, height, static_cast<size_t>(width) * 4};
    return made;
}

// A running stream on the simulated desktop whose samples go through the
// flow into the agent's frame pipeline, as a Mac stream's do.
class ScreenSampleFlowTest : public ::testing::Test {
protected:
    ScreenSampleFlowTest() {
        useDisplay(sim, 1440, 900);
        startStreaming(sim, "STREAM|30|80|1");
        sim.clock().set(10);
        sim.clearOutput();
    }

    bool offer(const ScreenSampleFlow::Frame& frame) {
        ++offers;
        auto& manager = sim.agent().captureManager();
        auto& stream = *sim.capture().stream(0);
        if (!frame) return manager.didOutputSample(stream, CaptureSample{});
        return manager.didOutputSample(stream, CaptureSample{&static_cast<const Picture*>(frame.get())->view});
    }
    // Video frames sent since the last call.
    size_t sent() {
        const size_t n = videoFrames(sim).size();
        sim.clearOutput();
        return n;
    }

    SimAgent sim;
    int offers = 0;
    ScreenSampleFlow flow{[this](const ScreenSampleFlow::Frame& frame) { return offer(frame); }};
};

// The first sample after a start carries the screen: without it a still
// screen shows nothing after STREAM.
TEST_F(ScreenSampleFlowTest, OnlyCompleteAndStartedSamplesShowTheScreen) {
    const struct {
        ScreenFrameStatus status;
        size_t sent;
    } cases[] = {
        {ScreenFrameStatus::Started, 1},   {ScreenFrameStatus::Complete, 1}, {ScreenFrameStatus::Idle, 0},
        {ScreenFrameStatus::Blank, 0},     {ScreenFrameStatus::Suspended, 0}, {ScreenFrameStatus::Stopped, 0},
        {ScreenFrameStatus::Unknown, 0},
    };
    double now = 10;
    for (const auto& c : cases) {
        now += 1;  // past the throttle every time
        sim.clock().set(now);
        flow.sampleArrived(c.status, picture(1440, 900), now);
        EXPECT_EQ(sent(), c.sent) << static_cast<int>(c.status);
    }
}

// A picture the throttle declined goes out at a later idle sample, unless a
// newer picture came first.
TEST_F(ScreenSampleFlowTest, ADeclinedPictureIsOfferedAgainAtIdleSamplesUntilTaken) {
    flow.sampleArrived(ScreenFrameStatus::Complete, picture(1440, 900), 10);
    EXPECT_EQ(sent(), 1u);
    sim.clock().set(10.01);
    flow.sampleArrived(ScreenFrameStatus::Complete, picture(1440, 900), 10.01);  // too soon after the last
    EXPECT_EQ(sent(), 0u);
    sim.clock().set(10.02);
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 10.02);  // still too soon
    EXPECT_EQ(sent(), 0u);
    sim.clock().set(10.05);
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 10.05);
    EXPECT_EQ(sent(), 1u);
    offers = 0;
    sim.clock().set(11);
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 11);  // nothing kept any more
    EXPECT_EQ(offers, 0);

    // A newer sample replaces the declined picture, even one whose picture
    // cannot be read, which is not kept itself.
    flow.sampleArrived(ScreenFrameStatus::Complete, picture(1440, 900), 11);
    EXPECT_EQ(sent(), 1u);
    sim.clock().set(11.01);
    flow.sampleArrived(ScreenFrameStatus::Complete, picture(1440, 900), 11.01);
    flow.sampleArrived(ScreenFrameStatus::Complete, nullptr, 11.01);
    sim.clock().set(12);
    offers = 0;
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 12);
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(sent(), 0u);
}

TEST(ScreenSampleFlow, AStartedStreamThatDeliversNothingForThreeSecondsHasStalled) {
    ScreenSampleFlow flow([](const ScreenSampleFlow::Frame&) { return true; });
    flow.sampleArrived(ScreenFrameStatus::Complete, nullptr, 0);
    EXPECT_FALSE(flow.stalled(100));  // not started yet
    flow.streamStarted(100);
    EXPECT_FALSE(flow.stalled(102.9));
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 102.9);  // an idle sample is a sign of life
    EXPECT_FALSE(flow.stalled(105.8));
    EXPECT_TRUE(flow.stalled(105.9));
    flow.sampleArrived(ScreenFrameStatus::Suspended, nullptr, 106);
    EXPECT_FALSE(flow.stalled(106));
}

}  // namespace
}  // namespace kestrim::test
