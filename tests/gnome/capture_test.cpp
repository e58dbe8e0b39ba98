#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>

#include "tests/gnome/gnome_test_session.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
    }
};

const Rgb kCrimson{200, 40, 90}, kTeal{20, 160, 150}, kBlue{32, 64, 192}, kGold{224, 192, 32};

class GnomeCapture : public GnomeTest {
protected:
    // What the compositor shows, through a screen cast of the tests' own.
    std::optional<Screenshot> screenshot() {
        const auto ppm = session.run({"/usr/bin/python3", KESTRIM_SCREEN_GRAB});
        if (!ppm) return std::nullopt;
        std::istringstream in(*ppm);
        std::string magic;
        Screenshot shot;
        int maximum = 0;
        in >> magic >> shot.width >> shot.height >> maximum;
        in.get();
        shot.rgb = ppm->substr(static_cast<size_t>(in.tellg()));
        if (magic != "P6" || maximum != 255 || shot.rgb.size() < static_cast<size_t>(shot.width) * shot.height * 3)
            return std::nullopt;
        return shot;
    }

    // The next frame that shows `colour` at (x, y) of the monitor. A
    // keyframe is asked for after each second without a frame: on a loaded
    // machine the window may have come to rest before the stream started.
    std::optional<client::VideoFrame> frameShowing(Rgb colour, int x, int y) {
        for (int second = 0; second < 10; ++second) {
            while (auto frame = agent->nextFrame(1s)) {
                const auto image = decodeJpeg(frame->jpeg);
                if (image && near(image->at(x * image->width / 1280, y * image->height / 720), colour)) return frame;
            }
            agent->writeLine("KEYFRAME");
        }
        return std::nullopt;
    }

    // The picture once the window has come to rest: mutter places a new
    // window a moment after it is first shown.
    std::optional<client::VideoFrame> settledFrame() {
        while (agent->nextFrame(500ms)) {
        }
        agent->writeLine("KEYFRAME");
        return agent->nextFrame();
    }

    // Every tenth pixel of each stripe's middle row agrees with the screenshot.
    void expectSameStripes(const client::VideoFrame& frame, const Screenshot& shot) {
        const auto image = decodeJpeg(frame.jpeg);
        ASSERT_TRUE(image);
        for (int x = 5; x < image->width; x += 10) {
            // Away from the stripes' edges, which scaling and JPEG blur.
            if (x * 4 % image->width < image->width / 40 || x * 4 % image->width > image->width * 39 / 40) continue;
            const int y = image->height / 2;
            EXPECT_TRUE(near(image->at(x, y), shot.at(x * shot.width / image->width, y * shot.height / image->height)))
                << x << "," << y;
        }
    }
};

// Frames show what the compositor shows, as the tests' own screen cast sees
// it, at the scale asked for.
TEST_F(GnomeCapture, FramesEqualTheScreen) {
    auto stripes = startRecorder(session, "c8285a,14a096,2040c0,e0c020");
    agent->writeLine("STREAM|30|80|1");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    ASSERT_TRUE(frameShowing(kGold, 1200, 360));
    const auto whole = settledFrame();
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::pair(whole->width, whole->height), std::pair(uint16_t{1280}, uint16_t{720}));
    const auto shot = screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(std::pair(shot->width, shot->height), std::pair(1280, 720));
    EXPECT_TRUE(near(shot->at(100, 360), kCrimson) && near(shot->at(1200, 360), kGold));
    expectSameStripes(*whole, *shot);

    agent->writeLine("STREAM|30|80|0.5");
    stripes.reset();
    auto reversed = startRecorder(session, "e0c020,2040c0,14a096,c8285a");
    ASSERT_TRUE(frameShowing(kCrimson, 1200, 360));
    const auto half = settledFrame();
    ASSERT_TRUE(half);
    EXPECT_EQ(std::pair(half->width, half->height), std::pair(uint16_t{640}, uint16_t{360}));
    const auto reversedShot = screenshot();
    ASSERT_TRUE(reversedShot);
    EXPECT_TRUE(near(reversedShot->at(100, 360), kGold) && near(reversedShot->at(700, 100), kTeal) &&
                near(reversedShot->at(500, 600), kBlue));
    expectSameStripes(*half, *reversedShot);
}

// mutter sends nothing while the screen stays still: a keyframe is the last
// picture again, right away, at the quality in force.
TEST_F(GnomeCapture, KeyframeOnAStillScreenRepeatsThePicture) {
    auto window = startRecorder(session, "c8285a,14a096,2040c0,e0c020");
    agent->writeLine("STREAM|30|90|0.5");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    ASSERT_TRUE(frameShowing(kGold, 1200, 360));
    while (agent->nextFrame(1s)) {
    }
    const auto keyframe = [&] {
        agent->writeLine("KEYFRAME");
        const auto start = std::chrono::steady_clock::now();
        auto frame = agent->nextFrame(2s);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        return frame;
    };
    const auto first = keyframe();
    ASSERT_TRUE(first);
    agent->writeLine("STREAM|30|20|0.5");
    EXPECT_FALSE(agent->nextFrame(500ms));  // a new quality alone asks for no picture
    const auto second = keyframe();
    ASSERT_TRUE(second);
    EXPECT_LT(second->jpeg.size(), first->jpeg.size());
    // A new frame rate is a new configuration: its first picture comes at
    // once, and the picture is still there for the next keyframe.
    agent->writeLine("STREAM|10|20|0.5");
    EXPECT_TRUE(agent->nextFrame(500ms));
    const auto third = keyframe();
    ASSERT_TRUE(third);
    for (const auto& frame : {*first, *second, *third}) {
        const auto image = decodeJpeg(frame.jpeg);
        ASSERT_TRUE(image);
        EXPECT_TRUE(near(image->at(40, 180), kCrimson) && near(image->at(600, 180), kGold));
    }
}

// The pointer's place in the cursor reports and frame headers follows the
// agent's moves at once, and moves made by anyone else as the screen cast
// shows them.
TEST_F(GnomeCapture, CursorReportsFollowThePointer) {
    auto window = startRecorder(session);
    agent->writeLine("STREAM|30|80|0.5");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    // Within `slack` pixels: mutter may show the pointer a pixel short of it.
    // `poke`, if any, runs at the start of each second of the wait.
    const auto pointerAt = [&](int x, int y, int slack = 0, const std::function<void()>& poke = {}) {
        std::pair<int, int> seen;
        for (int second = 0; second < 5; ++second) {
            if (poke) poke();
            const auto until = std::chrono::steady_clock::now() + 1s;
            while (std::chrono::steady_clock::now() < until) {
                const auto packet = agent->nextPacket(200ms);
                if (!packet) continue;
                if (const auto* cursor = std::get_if<client::CursorReport>(&*packet))
                    seen = {cursor->x, cursor->y};
                else if (const auto* frame = std::get_if<client::VideoFrame>(&*packet))
                    seen = {frame->cursorX, frame->cursorY};
                else
                    continue;
                if (std::abs(seen.first - x) <= slack && std::abs(seen.second - y) <= slack) return true;
            }
        }
        ADD_FAILURE() << "the pointer is reported at " << seen.first << "," << seen.second << ", not " << x << ","
                      << y;
        return false;
    };
    agent->writeLine("A|0.25|0.25");  // (320, 180) on the monitor
    EXPECT_TRUE(pointerAt(160, 90));
    agent->writeLine("M|100|40");
    EXPECT_TRUE(pointerAt(210, 110));
    AgentProcess other(session.agentCommand(KESTRIM_AGENT));
    ASSERT_EQ(other.announcements()[1], "PERM|AX=1");
    // Moves as a hand makes them, again each second: mutter may skip telling
    // the last of a few.
    EXPECT_TRUE(pointerAt(479, 269, 1, [&] {
        for (const char* move : {"A|0.75|0.75", "M|-1|-1", "M|1|1"}) other.writeLine(move);  // at last (959, 539)
    }));
    EXPECT_EQ(other.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// A compositor that goes away is a display that went away: the agent goes
// on serving its parent, silently.
TEST_F(GnomeCapture, OutlivesItsCompositorWhileStreaming) {
    auto window = startRecorder(session, "c8285a");
    agent->writeLine("STREAM|30|80|0.5");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    ASSERT_TRUE(frameShowing(kCrimson, 640, 360));
    session.killCompositor();
    for (const char* line :
         {"KEYFRAME", "STREAM|10|50|0.7", "A|0.5|0.5|click", "T|aMOp", "K|ctrl+c", "C|left|down", "S|0|-120"})
        agent->writeLine(line);
    agent->writeLine("CLIP_GET");
    std::optional<std::string> reply;
    while ((reply = agent->nextText(10s)) && !reply->starts_with("CLIP|")) {
    }
    EXPECT_EQ(reply, "CLIP|");
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
