#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>
#include <thread>

#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// The next frame whose centre shows `colour`.
std::optional<client::VideoFrame> frameShowing(AgentProcess& agent, Rgb colour) {
    while (auto frame = agent.nextFrame(5s)) {
        const auto image = decodeJpeg(frame->jpeg);
        if (image && near(image->at(image->width / 2, image->height / 2), colour)) return frame;
    }
    return std::nullopt;
}

void startStreaming(AgentProcess& agent, const std::string& line) {
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine(line);
    ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
}

TEST(X11Capture, StreamsTheScreenScaledOnlyWhileItChanges) {
    Xvfb server(1920, 1080);
    Painter painter(server);
    const Rgb crimson{200, 40, 90}, teal{20, 160, 150}, amber{240, 180, 20};
    painter.fill(crimson);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|30|80|0.5");

    const auto first = agent.nextFrame(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 960);
    EXPECT_EQ(first->height, 540);
    const auto image = decodeJpeg(first->jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 960);
    EXPECT_EQ(image->height, 540);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{480, 270}, std::pair{959, 539}})
        EXPECT_TRUE(near(image->at(x, y), crimson)) << x << "," << y;

    painter.fill(teal);
    ASSERT_TRUE(frameShowing(agent, teal));
    // Nothing changes any more: no further frames.
    EXPECT_FALSE(agent.nextFrame(1500ms));

    agent.writeLine("STREAM|0");
    std::this_thread::sleep_for(300ms);
    painter.fill(amber);
    EXPECT_FALSE(agent.nextFrame(1500ms));

    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// A viewer that joins late asks for a keyframe; the screen has long been
// still, and the answer still comes within about one frame interval.
TEST(X11Capture, AKeyframeOnAStillScreenBringsAFrameOfIt) {
    Xvfb server(1280, 720);
    Painter painter(server);
    const Rgb plum{140, 60, 120};
    painter.fill(plum);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|5|80|0.5");
    ASSERT_TRUE(frameShowing(agent, plum));
    ASSERT_FALSE(agent.nextFrame(700ms));  // still
    for (int request = 0; request < 3; ++request) {
        agent.writeLine("KEYFRAME");
        const auto start = std::chrono::steady_clock::now();
        const auto frame = agent.nextFrame(3s);
        ASSERT_TRUE(frame) << "request " << request;
        const auto image = decodeJpeg(frame->jpeg);
        ASSERT_TRUE(image);
        EXPECT_TRUE(near(image->at(320, 180), plum));
        // Generous for a loaded machine; without the fix no frame comes at all.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    EXPECT_FALSE(agent.nextFrame(700ms));
}

// The next frame of `width` by `height` whose every corner and centre show
// `colour`: the monitor's whole rectangle and nothing else.
std::optional<client::VideoFrame> frameOfRegion(AgentProcess& agent, int width, int height, Rgb colour) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto frame = agent.nextFrame(1s);
        if (!frame || frame->width != width || frame->height != height) continue;
        const auto image = decodeJpeg(frame->jpeg);
        if (!image || image->width != width || image->height != height) continue;
        const int right = width - 4, bottom = height - 4;
        bool whole = true;
        for (auto [x, y] : {std::pair{3, 3}, std::pair{right, 3}, std::pair{3, bottom}, std::pair{right, bottom},
                            std::pair{width / 2, height / 2}})
            whole = whole && near(image->at(x, y), colour);
        if (whole) return frame;
    }
    return std::nullopt;
}

TEST(X11Capture, FollowsTheMainMonitorAsItChangesAndMoves) {
    Xvfb server(1280, 720);
    Painter painter(server);
    const Rgb desk{40, 40, 40}, first{200, 40, 90}, second{20, 160, 150};
    painter.fill(desk);
    painter.fillRect(100, 60, 640, 360, first);
    painter.fillRect(760, 80, 500, 600, second);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|30|80|1");
    ASSERT_TRUE(agent.nextFrame(5s));

    // A monitor of its own becomes the main one; then it moves and grows.
    setPrimaryMonitor(server, "kestrim-test", 100, 60, 640, 360);
    EXPECT_TRUE(frameOfRegion(agent, 640, 360, first));
    setPrimaryMonitor(server, "kestrim-test", 760, 80, 500, 600);
    EXPECT_TRUE(frameOfRegion(agent, 496, 600, second));  // the width rounded down to a multiple of 8

    // The pointer in the middle of the monitor is in the middle of the frames.
    const std::string move = "DISPLAY=" + server.display() + " xdotool mousemove 1010 380";
    ASSERT_EQ(std::system(move.c_str()), 0);
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        const auto packet = agent.nextPacket(1s);
        if (!packet) continue;
        if (const auto* c = std::get_if<client::CursorReport>(&*packet))
            seen = c->width == 496 && c->height == 600 && c->x == 248 && c->y == 300;
    }
    EXPECT_TRUE(seen);
    // Frames carry it too, read with their picture.
    painter.fillRect(760, 80, 500, 600, first);
    const auto frame = frameOfRegion(agent, 496, 600, first);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->cursorX, 248);
    EXPECT_EQ(frame->cursorY, 300);
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// A monitor set larger than the screen cannot be read: the stream says so as
// any start that fails does, at every re-apply, and comes back as soon as
// the monitor fits again, whether the monitor grew under a running stream or
// was too large when the stream was asked for.
TEST(X11Capture, AMonitorReachingPastTheScreenIsReportedAndRetried) {
    Xvfb server(1280, 720);
    Painter painter(server);
    const Rgb slate{60, 70, 90};
    painter.fill(slate);
    for (const bool whileRunning : {true, false}) {
        SCOPED_TRACE(whileRunning ? "the monitor grows under a running stream" : "a stream of a monitor too large");
        setPrimaryMonitor(server, "kestrim-test", 0, 0, whileRunning ? 1280 : 1600, whileRunning ? 720 : 900);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
        ASSERT_TRUE(agent.skipAnnouncements());
        agent.writeLine("STREAM|30|80|1");
        if (whileRunning) {
            ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
            ASSERT_TRUE(agent.nextFrame(5s));
            setPrimaryMonitor(server, "kestrim-test", 0, 0, 1600, 900);
        }
        EXPECT_EQ(agent.nextText(5s), "PERM|SCREEN=0");
        EXPECT_EQ(agent.nextText(3s), "PERM|SCREEN=0") << "retried at the re-apply";
        setPrimaryMonitor(server, "kestrim-test", 320, 180, 640, 360);
        EXPECT_EQ(agent.nextText(3s), "PERM|SCREEN=1");
        const auto frame = frameOfRegion(agent, 640, 360, slate);
        EXPECT_TRUE(frame);
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// What the test painted on the screen, pixel by pixel.
class PaintedScreen {
public:
    PaintedScreen(int width, int height, Rgb colour)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), colour) {}
    void fill(int x, int y, int w, int h, Rgb colour) {
        for (int row = y; row < y + h; ++row)
            std::fill_n(pixels_.begin() + row * width_ + x, w, colour);
    }
    Rgb at(int x, int y) const {
        return pixels_[static_cast<size_t>(std::clamp(y, 0, height_ - 1) * width_ + std::clamp(x, 0, width_ - 1))];
    }
    // True when the rectangle, clipped to the screen, has one colour.
    bool uniform(int left, int top, int right, int bottom) const {
        const Rgb c = at(left, top);
        for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width_); ++x) {
                const Rgb o = at(x, y);
                if (o.r != c.r || o.g != c.g || o.b != c.b) return false;
            }
        return true;
    }

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

std::string text(Rgb c) {
    std::string out = "(";
    for (const int channel : {c.r, c.g, c.b}) out.append(std::to_string(channel)).append(",");
    out.back() = ')';
    return out;
}

// Where `image` does not show `screen` scaled to its size, within JPEG's
// error, in a block of 16 by 16 pixels (the reach of 4:2:0 chroma) over a
// flat part of the screen, away from the block's edges (where the decoder
// blends in the chroma of the next); nothing when it shows it everywhere.
std::optional<std::string> firstDifference(const DecodedImage& image, const PaintedScreen& screen, int screenWidth,
                                           int screenHeight) {
    const auto toScreenX = [&](int x) { return x * screenWidth / image.width; };
    const auto toScreenY = [&](int y) { return y * screenHeight / image.height; };
    for (int top = 0; top < image.height; top += 16)
        for (int left = 0; left < image.width; left += 16) {
            const int right = std::min(left + 16, image.width), bottom = std::min(top + 16, image.height);
            if (!screen.uniform(toScreenX(left) - 2, toScreenY(top) - 2, toScreenX(right) + 2, toScreenY(bottom) + 2))
                continue;
            const Rgb want = screen.at(toScreenX(left), toScreenY(top));
            for (int y = top + 2; y < bottom - 2; ++y)
                for (int x = left + 2; x < right - 2; ++x) {
                    const Rgb got = image.at(x, y);
                    if (std::abs(got.r - want.r) > 24 || std::abs(got.g - want.g) > 24 || std::abs(got.b - want.b) > 24)
                        return text(got) + " at " + std::to_string(x) + "," + std::to_string(y) + " of " +
                               std::to_string(image.width) + "x" + std::to_string(image.height) +
                               " where the screen shows " + text(want);
                }
        }
    return std::nullopt;
}

// Rectangles are painted one after another at random, every fifth in the
// bottom right corner (where a panel's clock sits); after each, the frames
// come to show the whole screen as it now is: no tile of an earlier frame is
// left behind in the incrementally encoded ones, whether the scaler halves
// the screen or interpolates.
TEST(X11Capture, IncrementalFramesComeToShowTheWholeScreen) {
    const Rgb palette[] = {{230, 30, 30}, {30, 200, 60}, {40, 60, 220}, {240, 220, 40}, {20, 20, 20}, {250, 250, 250}};
    for (const char* scale : {"1", "0.5", "0.75"}) {
        SCOPED_TRACE(scale);
        const int width = 1920, height = 1080;
        Xvfb server(width, height);
        Painter painter(server);
        PaintedScreen screen(width, height, palette[4]);
        painter.fill(palette[4]);
        AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
        startStreaming(agent, std::string("STREAM|30|80|") + scale);
        std::mt19937 random(11);
        for (int step = 0; step < 30; ++step) {
            const int w = 2 * (8 + static_cast<int>(random() % 120)), h = 2 * (8 + static_cast<int>(random() % 60));
            const bool corner = step % 5 == 0;
            const int x = corner ? width - w : 2 * static_cast<int>(random() % ((width - w) / 2));
            const int y = corner ? height - h : 2 * static_cast<int>(random() % ((height - h) / 2));
            const Rgb colour = palette[random() % std::size(palette)];
            painter.fillRect(x, y, w, h, colour);
            screen.fill(x, y, w, h, colour);
            std::optional<std::string> difference = "no frame";
            // A wait long enough for a sanitized agent on a loaded machine: this is about what frames show.
            for (int frames = 0; difference; ++frames) {
                const auto frame = agent.nextFrame(10s);
                ASSERT_TRUE(frame) << "step " << step << ": none of the " << frames
                                   << " frames since shows the screen, the last " << *difference
                                   << "; the agent: " << agent.finishAndDescribeEnd();
                const auto image = decodeJpeg(frame->jpeg);
                ASSERT_TRUE(image) << "step " << step;
                difference = firstDifference(*image, screen, width, height);
            }
        }
        EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

// A scaled stream makes each frame anew from just the areas that changed;
// what it shows is still exactly what a fresh agent's first frame of the
// same screen shows. Exact halves are the common setting, and take their
// own path through the scaler.
TEST(X11Capture, IncrementalFramesAtHalfSizeEqualAFreshAgentsFrame) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{2560, 1440},
                                        std::pair{3840, 2160}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        Xvfb server(width, height);
        Painter painter(server);
        painter.noise(0, 0, width, height, 1);
        AgentProcess streaming(KESTRIM_AGENT, {.environment = {server.environment()}});
        startStreaming(streaming, "STREAM|30|90|0.5");
        auto last = streaming.nextFrame(5s);
        ASSERT_TRUE(last);
        std::mt19937 random(7);
        for (unsigned step = 0; step < 8; ++step) {
            const int w = 1 + static_cast<int>(random() % 300), h = 1 + static_cast<int>(random() % 200);
            painter.noise(static_cast<int>(random() % (width - w)), static_cast<int>(random() % (height - h)), w, h,
                          step + 2);
            last = streaming.nextFrame(5s);
            ASSERT_TRUE(last);
        }
        // The last frame is the one after which nothing changes any more.
        while (auto frame = streaming.nextFrame(1s)) last = std::move(frame);

        AgentProcess fresh(KESTRIM_AGENT, {.environment = {server.environment()}});
        startStreaming(fresh, "STREAM|30|90|0.5");
        const auto first = fresh.nextFrame(5s);
        ASSERT_TRUE(first);
        const auto incremental = decodeJpeg(last->jpeg), whole = decodeJpeg(first->jpeg);
        ASSERT_TRUE(incremental && whole);
        ASSERT_EQ(incremental->width, whole->width);
        size_t differing = 0;
        for (size_t i = 0; i < whole->rgb.size(); ++i) differing += incremental->rgb[i] != whole->rgb[i];
        EXPECT_EQ(differing, 0u) << "of " << whole->rgb.size() << " samples";
        EXPECT_EQ(streaming.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
        EXPECT_EQ(fresh.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
    }
}

TEST(X11Capture, SeesWhatApplicationWindowsDraw) {
    Xvfb server(1920, 1080);
    Painter painter(server);
    const Rgb grey{90, 90, 90}, violet{120, 50, 200}, lime{150, 220, 40};
    painter.fill(grey);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|30|80|1");
    ASSERT_TRUE(agent.nextFrame(5s));
    const Window window = painter.window(violet);
    ASSERT_TRUE(frameShowing(agent, violet));
    painter.paint(window, lime);
    ASSERT_TRUE(frameShowing(agent, lime));
}

// A server without XShm is read with XGetImage; one without XDamage is
// polled at the frame rate.
TEST(X11Capture, StreamsWithoutSharedMemoryOrDamageExtensions) {
    Xvfb server(1280, 720, {"-extension", "MIT-SHM", "-extension", "DAMAGE"});
    Painter painter(server);
    const Rgb navy{20, 30, 120}, orange{250, 130, 20};
    painter.fill(navy);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|30|80|0.5");
    const auto frame = frameShowing(agent, navy);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 360);
    painter.fill(orange);
    EXPECT_TRUE(frameShowing(agent, orange));
}

TEST(X11Capture, PointerMovesComeBackAsCursorReportsInFramePixels) {
    Xvfb server(1920, 1080);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|30|80|0.5");

    struct Move {
        int x, y;
        uint16_t mappedX, mappedY;
    };
    for (const Move& m : {Move{960, 540, 480, 270}, Move{1919, 1079, 959, 539}, Move{10, 20, 5, 10}}) {
        const std::string command = "xdotool mousemove " + std::to_string(m.x) + " " + std::to_string(m.y);
        ASSERT_EQ(std::system(("DISPLAY=" + server.display() + " " + command).c_str()), 0);
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            const auto packet = agent.nextPacket(1s);
            if (!packet) continue;
            // A report measured while the stream was still starting may
            // follow the start report and describes the 1920x1080 default.
            if (const auto* c = std::get_if<client::CursorReport>(&*packet))
                seen = c->width == 960 && c->height == 540 && c->x == m.mappedX && c->y == m.mappedY;
        }
        EXPECT_TRUE(seen) << command;
    }
}

TEST(X11Capture, SurvivesTheServerGoingAwayAndReportsTheLostCapture) {
    auto server = std::make_unique<Xvfb>(1024, 768);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server->environment()}});
    startStreaming(agent, "STREAM|30");
    ASSERT_TRUE(agent.nextFrame(5s));
    server->kill();
    // The lost stream is restarted at the next re-apply, which finds no screen.
    EXPECT_EQ(agent.nextText(), "PERM|SCREEN=0");
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
