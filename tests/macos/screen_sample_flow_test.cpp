#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/macos/screen_sample_flow.h"
#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

using macos::ScreenFrameStatus;
using macos::ScreenSampleFlow;

constexpr double kRefresh = 1.0 / 60;

// A picture as the system would hand it over, here pixels in memory.
struct Picture {
    ImageView view;
    std::vector<uint8_t> pixels;
};

ScreenSampleFlow::Frame picture(int width = 1440, int height = 900) {
    auto made = std::make_shared<Picture>();
    made->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x80);
    made->view = ImageView{made->pixels.data(), width, height, static_cast<size_t>(width) * 4};
    return made;
}

// What the flow handed to the output.
struct Offered {
    bool picture;
    std::optional<double> takenAt;
    bool unchanged;
};

// A running stream on the simulated desktop whose samples go through the
// flow into the agent's frame pipeline, as a Mac stream's do: one that
// cannot be asked for a picture.
class ScreenSampleFlowTest : public ::testing::Test {
protected:
    ScreenSampleFlowTest() {
        useDisplay(sim, 1440, 900);
        sim.capture().sampleOnRequest(false);
        startStreaming(sim, "STREAM|30|80|1");
        sim.clock().set(10);
        sim.clearOutput();
    }

    bool offer(const ScreenSampleFlow::Frame& frame, CaptureSample sample) {
        offered.push_back({frame != nullptr, sample.takenAt, sample.unchanged});
        if (frame) sample.image = &static_cast<const Picture*>(frame.get())->view;
        return sim.agent().captureManager().didOutputSample(stream(), sample);
    }
    SimCaptureStream& stream() { return *sim.capture().stream(0); }
    // A sample the system stamped `shownAt`, arriving when the agent's clock reads `now`.
    void arrive(ScreenFrameStatus status, const ScreenSampleFlow::Frame& frame, std::optional<double> shownAt,
                double now) {
        sim.clock().set(now);
        flow.sampleArrived(status, frame, shownAt, now);
    }
    // KEYFRAME|number read at `at`; the last frame it sends at once (answering
    // nothing) is left out of what follows.
    void keyframe(int number, double at) {
        sim.clock().set(at);
        sim.execute("KEYFRAME|" + std::to_string(number));
        stream().settle();
        sim.clearOutput();
    }
    // The answer numbers of the frames sent since the last look.
    std::vector<uint16_t> answers() {
        std::vector<uint16_t> numbers;
        for (const auto& frame : videoFrames(sim)) numbers.push_back(frame.answerNumber);
        sim.clearOutput();
        return numbers;
    }
    size_t picturesOffered() const {
        size_t n = 0;
        for (const auto& o : offered) n += o.picture;
        return n;
    }

    SimAgent sim;
    std::vector<Offered> offered;
    ScreenSampleFlow flow{
        [this](const ScreenSampleFlow::Frame& frame, CaptureSample sample) { return offer(frame, sample); }};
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
        arrive(c.status, picture(), now, now);
        EXPECT_EQ(answers().size(), c.sent) << static_cast<int>(c.status);
    }
}

// A picture the throttle declined goes out at a later idle sample, unless a
// newer picture came first.
TEST_F(ScreenSampleFlowTest, ADeclinedPictureIsOfferedAgainAtIdleSamplesUntilTaken) {
    arrive(ScreenFrameStatus::Complete, picture(), 10, 10);
    EXPECT_EQ(answers().size(), 1u);
    arrive(ScreenFrameStatus::Complete, picture(), 10.01, 10.01);  // too soon after the last
    EXPECT_EQ(answers().size(), 0u);
    arrive(ScreenFrameStatus::Idle, nullptr, 10.02, 10.02);  // still too soon
    EXPECT_EQ(answers().size(), 0u);
    arrive(ScreenFrameStatus::Idle, nullptr, 10.05, 10.05);
    EXPECT_EQ(answers().size(), 1u);
    offered.clear();
    arrive(ScreenFrameStatus::Idle, nullptr, 11, 11);  // nothing kept any more
    EXPECT_EQ(picturesOffered(), 0u);

    // A newer sample replaces the declined picture, even one whose picture
    // cannot be read, which is not kept itself.
    arrive(ScreenFrameStatus::Complete, picture(), 11, 11);
    EXPECT_EQ(answers().size(), 1u);
    arrive(ScreenFrameStatus::Complete, picture(), 11.01, 11.01);
    arrive(ScreenFrameStatus::Complete, nullptr, 11.01, 11.01);
    offered.clear();
    arrive(ScreenFrameStatus::Idle, nullptr, 12, 12);
    EXPECT_EQ(picturesOffered(), 0u);
    EXPECT_EQ(answers().size(), 0u);
}

// The window server composed a picture up to one refresh before it showed
// it: only one shown more than a refresh after the line was read answers it.
TEST_F(ScreenSampleFlowTest, APictureComposedBeforeANumberedKeyframeNeverAnswersIt) {
    const struct {
        ScreenFrameStatus status;
        double hertz;
        std::optional<double> shownAfter;  // the line
        uint16_t answer;
    } cases[] = {
        {ScreenFrameStatus::Complete, 60, kRefresh - 0.001, 0},
        {ScreenFrameStatus::Complete, 60, kRefresh + 0.001, 2},
        {ScreenFrameStatus::Started, 60, kRefresh - 0.001, 0},
        {ScreenFrameStatus::Started, 60, kRefresh + 0.001, 4},
        {ScreenFrameStatus::Complete, 0, kRefresh - 0.001, 0},  // a mode without a rate: 60 Hz
        {ScreenFrameStatus::Complete, 120, 1.0 / 120 - 0.001, 0},
        {ScreenFrameStatus::Complete, 120, 1.0 / 120 + 0.001, 7},
        {ScreenFrameStatus::Complete, 60, std::nullopt, 0},  // no stamp: no answer
    };
    int number = 0;
    for (const auto& c : cases) {
        const double asked = 10.0 * ++number;
        keyframe(number, asked);
        flow.setRefreshRate(c.hertz);
        const std::optional<double> shownAt =
            c.shownAfter ? std::optional<double>(asked + *c.shownAfter) : std::nullopt;
        arrive(c.status, picture(), shownAt, asked + 1);  // past the throttle
        EXPECT_EQ(answers(), std::vector<uint16_t>{c.answer}) << number;
        arrive(ScreenFrameStatus::Complete, picture(), asked + 2, asked + 2);  // answers what is left
        answers();
    }
}

// While the screen stays still the system sends idle samples; one shown
// after the line answers it with the last frame, but only as long as that
// frame is of the last picture the system sent.
TEST_F(ScreenSampleFlowTest, AnIdleSampleAnswersWithTheLastFrameWhileItShowsTheLastPicture) {
    arrive(ScreenFrameStatus::Complete, picture(), 10, 10);
    ASSERT_EQ(answers().size(), 1u);
    keyframe(5, 20);
    arrive(ScreenFrameStatus::Idle, nullptr, 20 + kRefresh - 0.001, 20.5);
    EXPECT_TRUE(answers().empty());
    arrive(ScreenFrameStatus::Idle, nullptr, 20 + kRefresh + 0.001, 20.6);
    EXPECT_EQ(answers(), std::vector<uint16_t>{5});
    EXPECT_EQ(sim.encoder().encodeCount(), 1);  // the same JPEG again
    arrive(ScreenFrameStatus::Idle, nullptr, 21, 21);
    EXPECT_TRUE(answers().empty());

    // Whatever came after the picture, the screen may no longer show it.
    const struct {
        ScreenFrameStatus status;
        ScreenSampleFlow::Frame frame;
    } since[] = {
        {ScreenFrameStatus::Complete, nullptr},  // a picture that cannot be read
        {ScreenFrameStatus::Blank, picture()},
        {ScreenFrameStatus::Suspended, nullptr},
        {ScreenFrameStatus::Stopped, nullptr},
        {ScreenFrameStatus::Unknown, nullptr},
    };
    int number = 5;
    for (const auto& s : since) {
        const double asked = 10.0 * ++number;
        arrive(ScreenFrameStatus::Complete, picture(), asked - 5, asked - 5);
        ASSERT_EQ(answers().size(), 1u);
        arrive(s.status, s.frame, asked - 4, asked - 4);
        keyframe(number, asked);
        arrive(ScreenFrameStatus::Idle, nullptr, asked + 1, asked + 1);
        EXPECT_TRUE(answers().empty()) << static_cast<int>(s.status);
        arrive(ScreenFrameStatus::Complete, picture(), asked + 2, asked + 2);
        EXPECT_EQ(answers(), std::vector<uint16_t>{static_cast<uint16_t>(number)}) << static_cast<int>(s.status);
    }
}

// The picture it was declined as: re-offered after the line, it still says it
// was taken before it, and the idle sample that brought it back then answers.
TEST_F(ScreenSampleFlowTest, ADeclinedPictureIsOfferedAgainWithItsOwnStamp) {
    arrive(ScreenFrameStatus::Complete, picture(), 10, 10);
    ASSERT_EQ(answers().size(), 1u);
    arrive(ScreenFrameStatus::Complete, picture(), 10.02, 10.02);  // declined: too soon
    keyframe(7, 10.025);
    offered.clear();
    arrive(ScreenFrameStatus::Idle, nullptr, 10.03, 10.03);  // still too soon after the repeat
    EXPECT_TRUE(answers().empty());
    ASSERT_EQ(offered.size(), 1u);  // the picture only: declined again, it is still the screen's news
    EXPECT_TRUE(offered[0].picture);
    EXPECT_DOUBLE_EQ(*offered[0].takenAt, 10.02 - kRefresh);

    offered.clear();
    arrive(ScreenFrameStatus::Idle, nullptr, 10.1, 10.1);
    EXPECT_EQ(answers(), (std::vector<uint16_t>{0, 7}));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_DOUBLE_EQ(*offered[0].takenAt, 10.02 - kRefresh);
    EXPECT_TRUE(offered[1].unchanged);
    EXPECT_DOUBLE_EQ(*offered[1].takenAt, 10.1 - kRefresh);
}

TEST(ScreenSampleFlow, SaysTheScreenIsUnchangedOnlyAfterAPictureAndWithAStamp) {
    std::vector<bool> unchanged;
    ScreenSampleFlow flow([&](const ScreenSampleFlow::Frame&, CaptureSample sample) {
        unchanged.push_back(sample.unchanged);
        return true;
    });
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 1, 1);  // no picture yet
    EXPECT_TRUE(unchanged.empty());
    flow.sampleArrived(ScreenFrameStatus::Started, picture(), 2, 2);
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, std::nullopt, 3);
    EXPECT_EQ(unchanged, std::vector<bool>{false});
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 4, 4);
    EXPECT_EQ(unchanged, (std::vector<bool>{false, true}));
}

TEST(ScreenSampleFlow, AStartedStreamThatDeliversNothingForThreeSecondsHasStalled) {
    ScreenSampleFlow flow([](const ScreenSampleFlow::Frame&, const CaptureSample&) { return true; });
    flow.sampleArrived(ScreenFrameStatus::Complete, nullptr, 0, 0);
    EXPECT_FALSE(flow.stalled(100));  // not started yet
    flow.streamStarted(100);
    EXPECT_FALSE(flow.stalled(102.9));
    flow.sampleArrived(ScreenFrameStatus::Idle, nullptr, 102.9, 102.9);  // an idle sample is a sign of life
    EXPECT_FALSE(flow.stalled(105.8));
    EXPECT_TRUE(flow.stalled(105.9));
    flow.sampleArrived(ScreenFrameStatus::Suspended, nullptr, 106, 106);
    EXPECT_FALSE(flow.stalled(106));
}

}  // namespace
}  // namespace kestrim::test
