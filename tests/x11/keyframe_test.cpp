#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Rgb kPlum{140, 60, 120};

void startStreaming(AgentProcess& agent, const std::string& line) {
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.writeLine(line);
    ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
}

Rgb centreOf(const client::VideoFrame& frame) {
    const auto image = decodeJpeg(frame.jpeg);
    return image ? image->at(image->width / 2, image->height / 2) : Rgb{-100, -100, -100};
}

// An agent streaming a still screen of one colour.
class X11StillScreen : public ::testing::Test {
protected:
    // Starts streaming with `line` and takes the first frame.
    void start(const std::string& line) {
        painter.fill(kPlum);
        startStreaming(agent, line);
        ASSERT_TRUE(agent.nextFrame(5s));
    }

    Xvfb server{1280, 720};
    Painter painter{server};
    AgentProcess agent{KESTRIM_AGENT, {.environment = {server.environment()}}};
};

// At one frame a second, KEYFRAMEs 150 ms apart on a still screen are each
// answered at once, long before the frame rate would allow a second frame.
TEST_F(X11StillScreen, AKeyframeIsAnsweredAtOnceWhateverTheFrameRate) {
    start("STREAM|1|80|0.5");
    const auto first = Clock::now();
    // The frame rate would let the next frame out a second after the first.
    const auto paced = first + 900ms;
    int answered = 0;
    for (int request = 1; request <= 4; ++request) {
        std::this_thread::sleep_until(first + request * 150ms);
        agent.writeLine("KEYFRAME");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(paced - Clock::now());
        const auto frame = agent.nextFrame(std::max(left, 1ms));
        if (!frame) break;
        EXPECT_TRUE(near(centreOf(*frame), kPlum));
        ++answered;
    }
    EXPECT_EQ(answered, 4);
}

// The colour of paint `n` of a cycle of 216, each channel in steps of 51, so
// that JPEG's error never mistakes one for another.
Rgb cycleColour(int n) {
    const int c = n % 216;
    return Rgb{c % 6 * 51, c / 6 % 6 * 51, c / 36 * 51};
}

// How many paints after `painted` the colour shows, when it is one of the
// cycle's; -1 otherwise.
int paintsAfter(Rgb shown, int painted) {
    for (int later = 0; later < 216; ++later)
        if (near(shown, cycleColour(painted + later))) return later;
    return -1;
}

// Repaints the whole screen with the cycle's next colour, again and again,
// and tells which paint the X server has last finished.
class CountingPainter {
public:
    explicit CountingPainter(const Xvfb& server)
        : painter_(server), thread_([this] {
              for (int n = 1; !stop_; ++n) {
                  painter_.fill(cycleColour(n));  // returns once the server has painted it
                  finished_ = n;
                  std::this_thread::sleep_for(4ms);
              }
          }) {}
    ~CountingPainter() {
        stop_ = true;
        thread_.join();
    }
    int finished() const { return finished_; }

private:
    Painter painter_;
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    std::thread thread_;
};

// While the screen changes all the time, the frame that answers KEYFRAME|N
// shows the screen as it was after the line was written (a paint finished
// before it, or a later one), never an earlier frame that was still on its
// way; and every number is answered, once.
TEST(X11Keyframe, TheAnswerShowsTheScreenAfterTheLineWasRead) {
    Xvfb server(1280, 720);
    CountingPainter painter(server);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    startStreaming(agent, "STREAM|60|80|1");
    ASSERT_TRUE(agent.nextFrame(5s));
    std::mt19937 random(29);
    for (uint16_t number = 1; number <= 40; ++number) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        const int painted = painter.finished();
        agent.writeLine("KEYFRAME|" + std::to_string(number));
        const auto answer = agent.frameAnswering(number, 5s);
        ASSERT_TRUE(answer) << "no answer to " << number;
        const int later = paintsAfter(centreOf(*answer), painted);
        EXPECT_GE(later, 0) << "the answer to " << number << " shows the screen before paint " << painted;
        EXPECT_LT(later, 108) << number;
    }
}

// Numbered KEYFRAMEs before the stream starts all go to its first frame,
// which carries the last number; every other frame carries 0.
TEST(X11Keyframe, SeveralNumbersBeforeOneFrameGiveItTheLast) {
    Xvfb server(1280, 720);
    Painter painter(server);
    painter.fill(kPlum);
    AgentProcess agent(KESTRIM_AGENT, {.environment = {server.environment()}});
    ASSERT_TRUE(agent.skipAnnouncements());
    agent.write("KEYFRAME|1\nKEYFRAME|2\nKEYFRAME|3\nSTREAM|30|80|0.5\n");
    ASSERT_EQ(agent.nextText(), "PERM|SCREEN=1");
    const auto first = agent.nextFrame(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->answerNumber, 3);
    painter.fill(Rgb{20, 160, 150});
    const auto next = agent.nextFrame(5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->answerNumber, 0);
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

// On a still screen, a field that is not a number of 1..65535 is a plain
// KEYFRAME: a frame comes at once, carrying 0.
TEST_F(X11StillScreen, AnInvalidNumberIsAPlainKeyframe) {
    start("STREAM|5|80|0.5");
    ASSERT_FALSE(agent.nextFrame(500ms));  // still
    const std::pair<const char*, uint16_t> cases[] = {
        {"KEYFRAME|0", 0}, {"KEYFRAME|65536", 0}, {"KEYFRAME|x", 0},   {"KEYFRAME|-1", 0},
        {"KEYFRAME|", 0},  {"KEYFRAME", 0},       {"KEYFRAME|9", 9},   {"KEYFRAME|65535", 65535},
    };
    for (const auto& [line, answer] : cases) {
        agent.writeLine(line);
        const auto frame = agent.nextFrame(3s);
        ASSERT_TRUE(frame) << line;
        EXPECT_EQ(frame->answerNumber, answer) << line;
        EXPECT_TRUE(near(centreOf(*frame), kPlum)) << line;
    }
    EXPECT_FALSE(agent.nextFrame(500ms));
    EXPECT_EQ(agent.finishAndDescribeEnd(), AgentProcess::kCleanEnd);
}

}  // namespace
}  // namespace kestrim::test
