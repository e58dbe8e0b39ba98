#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/keyframe_pacing.h"
#include "tests/wayland/wayland_test_session.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

class WaylandKeyframe : public WaylandTest {
protected:
    // A fullscreen window of `colour` (RRGGBB), shown.
    std::unique_ptr<SessionClient> window(const std::string& colour) {
        auto client = sway.start({recorderPath, colour});
        EXPECT_EQ(client->nextLine(), "ready 1280 720");
        return client;
    }

    void startStreaming(const std::string& line) {
        agent->writeLine(line);
        ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    }

    // At one frame a second, numbered KEYFRAMEs 150 ms apart after a frame
    // are each answered before the frame rate would allow a second frame.
    size_t answeredBeforeTheNextPacedFrame() {
        if (!agent->nextFrame(10s)) return 0;
        return keyframesAnsweredBeforeTheNextPacedFrame(*agent).size();
    }

    const std::string recorderPath = sway.install(KESTRIM_POINTER_RECORDER);
};

Rgb centreOf(const client::VideoFrame& frame) {
    const auto image = decodeJpeg(frame.jpeg);
    return image ? image->at(image->width / 2, image->height / 2) : Rgb{-100, -100, -100};
}

TEST_F(WaylandKeyframe, IsAnsweredAtOnceOnAStillScreen) {
    auto shown = window("8c3c78");
    startStreaming("STREAM|1|80|0.5");
    EXPECT_EQ(answeredBeforeTheNextPacedFrame(), 4u);
}

// A screen that changes all the time has a frame waiting for its moment
// most of the time: it goes first, at once, and the answer follows it.
TEST_F(WaylandKeyframe, IsAnsweredAtOnceOnABusyScreen) {
    auto busy = sway.start({"foot", "--app-id=busy", "sh", "-c", "while :; do date +%N; done"});
    ASSERT_TRUE(sway.waitForFocus("busy"));
    startStreaming("STREAM|1|80|0.5");
    EXPECT_EQ(answeredBeforeTheNextPacedFrame(), 4u);
}

// A field that is not a number of 1..65535 is a plain KEYFRAME, whose frame
// carries 0; a numbered one is answered with the screen as it is now.
TEST_F(WaylandKeyframe, TheAnswerShowsTheScreenAfterTheLine) {
    const Rgb plum{140, 60, 120}, teal{20, 160, 150};
    auto first = window("8c3c78");
    startStreaming("STREAM|5|80|0.5");
    ASSERT_TRUE(agent->nextFrame(10s));
    for (const char* line : {"KEYFRAME|0", "KEYFRAME|x", "KEYFRAME|65536", "KEYFRAME"}) {
        agent->writeLine(line);
        const auto frame = agent->nextFrame(5s);
        ASSERT_TRUE(frame) << line;
        EXPECT_EQ(frame->answerNumber, 0) << line;
        EXPECT_TRUE(near(centreOf(*frame), plum)) << line;
    }
    auto second = window("14a096");
    first.reset();
    bool shown = false;
    while (!shown) {
        const auto frame = agent->nextFrame(10s);
        ASSERT_TRUE(frame);
        shown = near(centreOf(*frame), teal);
    }
    agent->writeLine("KEYFRAME|77");
    const auto answer = agent->frameAnswering(77, 5s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(near(centreOf(*answer), teal));
}

}  // namespace
}  // namespace kestrim::test
