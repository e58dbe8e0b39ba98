#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "tests/wayland/wayland_test_session.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// The colour at (x, y) of a binary PPM image, as grim writes it.
std::optional<Rgb> ppmColourAt(const std::string& ppm, int x, int y) {
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || x >= width || y >= height || maximum != 255) return std::nullopt;
    const size_t at = static_cast<size_t>(in.tellg()) + (static_cast<size_t>(y) * width + x) * 3;
    if (at + 3 > ppm.size()) return std::nullopt;
    return Rgb{static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]), static_cast<uint8_t>(ppm[at + 2])};
}

class WaylandCapture : public WaylandTest {
protected:
    // A fullscreen window of `colour`, shown.
    std::unique_ptr<SessionClient> window(const std::string& colour) {
        auto client = sway.start({recorderPath, colour});
        EXPECT_EQ(client->nextLine(), "ready 1280 720");
        return client;
    }

    // The next frame whose centre shows `colour`.
    std::optional<client::VideoFrame> frameShowing(Rgb colour) {
        while (auto frame = agent->nextFrame(10s)) {
            const auto image = decodeJpeg(frame->jpeg);
            if (image && near(image->at(image->width / 2, image->height / 2), colour)) return frame;
        }
        return std::nullopt;
    }

    // What the compositor shows at (x, y), as grim copies it.
    std::optional<Rgb> shownAt(int x, int y) {
        const auto ppm = sway.run({"grim", "-t", "ppm", "-"});
        return ppm ? ppmColourAt(*ppm, x, y) : std::nullopt;
    }

    const std::string recorderPath = sway.install(KESTRIM_POINTER_RECORDER);
};

// Frames follow what the compositor shows, at the scale asked for, and a
// new picture comes when the screen changes.
TEST_F(WaylandCapture, StreamsWhatTheCompositorShows) {
    const Rgb crimson{200, 40, 90}, teal{20, 160, 150};
    auto first = window("c8285a");
    agent->writeLine("STREAM|30|80|1");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    const auto whole = frameShowing(crimson);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::pair(whole->width, whole->height), std::pair(uint16_t{1280}, uint16_t{720}));
    const auto grim = shownAt(640, 360);
    ASSERT_TRUE(grim);
    EXPECT_TRUE(near(*grim, crimson));

    agent->writeLine("STREAM|30|80|0.5");
    first.reset();
    auto second = window("14a096");
    const auto half = frameShowing(teal);
    ASSERT_TRUE(half);
    EXPECT_EQ(std::pair(half->width, half->height), std::pair(uint16_t{640}, uint16_t{360}));
    const auto image = decodeJpeg(half->jpeg);
    ASSERT_TRUE(image);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{634, 354}, std::pair{5, 354}})
        EXPECT_TRUE(near(image->at(x, y), teal)) << x << "," << y;
    const auto grimTeal = shownAt(1270, 710);
    ASSERT_TRUE(grimTeal);
    EXPECT_TRUE(near(*grimTeal, teal));
}

TEST_F(WaylandCapture, OutlivesItsCompositorWhileStreaming) {
    auto shown = window("c8285a");
    agent->writeLine("STREAM|30|80|0.5");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    ASSERT_TRUE(frameShowing(Rgb{200, 40, 90}));
    sway.kill();
    for (const char* line : {"KEYFRAME", "STREAM|10|50|0.7", "A|0.5|0.5|click", "T|aMOp"}) agent->writeLine(line);
    EXPECT_EQ(agent->finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
