#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/wayland/wayland_test_session.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// A binary PPM image, as grim writes it.
std::optional<DecodedImage> decodePpm(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    DecodedImage image;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 3;
    if (magic != "P6" || maximum != 255 || !in || static_cast<size_t>(in.tellg()) + bytes > ppm.size())
        return std::nullopt;
    image.rgb.assign(ppm.begin() + in.tellg(), ppm.begin() + in.tellg() + static_cast<std::ptrdiff_t>(bytes));
    return image;
}

// Whether two pictures of the screen, at any sizes, show the same: of the
// same shape, and alike at the middle of each quarter and near each corner.
bool samePicture(const DecodedImage& a, const DecodedImage& b) {
    if (std::abs(static_cast<double>(a.width) / a.height - static_cast<double>(b.width) / b.height) > 0.05) return false;
    for (const double x : {0.05, 0.25, 0.75, 0.95})
        for (const double y : {0.05, 0.25, 0.75, 0.95}) {
            const auto at = [&](const DecodedImage& image) {
                return image.at(static_cast<int>(x * image.width), static_cast<int>(y * image.height));
            };
            if (!near(at(a), at(b))) return false;
        }
    return true;
}

// The frame size for a display of `width` by `height` at scale 1.
std::pair<int, int> frameSizeFor(int width, int height) {
    return {std::max(width & ~7, 320), std::max(height & ~1, 180)};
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

    // What the compositor shows, as grim copies it.
    std::optional<DecodedImage> shown() {
        const auto ppm = sway.run({"grim", "-t", "ppm", "-"});
        return ppm ? decodePpm(*ppm) : std::nullopt;
    }
    std::optional<Rgb> shownAt(int x, int y) {
        const auto image = shown();
        if (!image || x >= image->width || y >= image->height) return std::nullopt;
        return image->at(x, y);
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

// Rotated, flipped, scaled or given another mode, the output is streamed as
// it shows, as grim copies it, in the size the agent announces: by a stream
// that was running when it changed, and by an agent started afterwards.
TEST_F(WaylandCapture, FramesShowTheOutputAsGrimDoesWhateverItsTransformScaleOrMode) {
    auto shownWindow = sway.start({recorderPath, "quadrants"});
    ASSERT_EQ(shownWindow->nextLine(), "ready 1280 720");
    agent->writeLine("STREAM|30|90|1");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    ASSERT_TRUE(agent->nextFrame(10s));
    const std::vector<std::vector<std::string>> changes = {
        {"transform", "90"},         {"transform", "180"},         {"transform", "270"},
        {"transform", "flipped"},    {"transform", "flipped-90"},  {"transform", "flipped-180"},
        {"transform", "flipped-270"}, {"scale", "2"},              {"mode", "1024x768"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change[0] + " " + change[1]);
        sway.run({"swaymsg", "output", "HEADLESS-1", "transform", "normal", "scale", "1", "mode", "1280x720"});
        std::vector<std::string> command = {"swaymsg", "output", "HEADLESS-1"};
        command.insert(command.end(), change.begin(), change.end());
        ASSERT_TRUE(sway.run(command));
        std::this_thread::sleep_for(500ms);  // the window is drawn for the output's new shape
        const auto grim = shown();
        ASSERT_TRUE(grim);

        AgentProcess fresh(agentCommand, sway.agentOptions());
        const auto lines = fresh.announcements();
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(lines[2].c_str(), "READY|%d|%d", &width, &height), 2) << lines[2];
        const auto [frameWidth, frameHeight] = frameSizeFor(width, height);
        fresh.writeLine("STREAM|30|90|1");
        const auto first = fresh.nextFrame(10s);
        ASSERT_TRUE(first);
        EXPECT_EQ(std::pair(int{first->width}, int{first->height}), std::pair(frameWidth, frameHeight))
            << "announced " << width << "x" << height;
        const auto freshImage = decodeJpeg(first->jpeg);
        ASSERT_TRUE(freshImage);
        EXPECT_TRUE(samePicture(*freshImage, *grim)) << "a fresh agent, grim " << grim->width << "x" << grim->height;

        std::optional<client::VideoFrame> running;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool same = false;
        while (!same && std::chrono::steady_clock::now() < deadline && (running = agent->nextFrame(2s))) {
            const auto image = decodeJpeg(running->jpeg);
            same = image && running->width == frameWidth && running->height == frameHeight && samePicture(*image, *grim);
        }
        EXPECT_TRUE(same) << "the running stream; its last frame "
                          << (running ? std::to_string(running->width) + "x" + std::to_string(running->height) : "none");
        EXPECT_EQ(fresh.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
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
