#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/gnome/gnome_test_session.h"
#include "tests/support/keyframe_pacing.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

const Rgb kPlum{140, 60, 120};

// The mean of the frame's middle 16x16 pixels, which JPEG's error blurs less than one.
Rgb centreOf(const client::VideoFrame& frame) {
    const auto image = decodeJpeg(frame.jpeg);
    if (!image) return Rgb{-100, -100, -100};
    Rgb sum{0, 0, 0};
    for (int y = image->height / 2 - 8; y < image->height / 2 + 8; ++y) {
        for (int x = image->width / 2 - 8; x < image->width / 2 + 8; ++x) {
            const Rgb pixel = image->at(x, y);
            sum = Rgb{sum.r + pixel.r, sum.g + pixel.g, sum.b + pixel.b};
        }
    }
    return Rgb{sum.r / 256, sum.g / 256, sum.b / 256};
}

class GnomeKeyframe : public GnomeTest {
protected:
    void startStreaming(const std::string& line) {
        agent->writeLine(line);
        ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    }

    // The next frame that shows `colour` in its middle.
    std::optional<client::VideoFrame> frameShowing(Rgb colour) {
        while (auto frame = agent->nextFrame(10s))
            if (near(centreOf(*frame), colour)) return frame;
        return std::nullopt;
    }
};

// mutter sends nothing while the screen is still. At one frame a second,
// numbered KEYFRAMEs 150 ms apart are each answered with the picture long
// before the frame rate would allow a second frame.
TEST_F(GnomeKeyframe, IsAnsweredSoonOnAStillScreen) {
    auto window = startRecorder(session, "8c3c78");
    startStreaming("STREAM|1|80|0.5");
    ASSERT_TRUE(frameShowing(kPlum));
    const auto answers = keyframesAnsweredBeforeTheNextPacedFrame(*agent);
    EXPECT_EQ(answers.size(), 4u);
    for (const auto& answer : answers) EXPECT_TRUE(near(centreOf(answer), kPlum));
}

// A field that is not a number of 1..65535 is a plain KEYFRAME: the picture
// again at once, carrying 0, and nothing answers it later.
TEST_F(GnomeKeyframe, AnInvalidNumberIsAPlainKeyframe) {
    auto window = startRecorder(session, "8c3c78");
    startStreaming("STREAM|5|80|0.5");
    ASSERT_TRUE(frameShowing(kPlum));
    while (agent->nextFrame(500ms)) {
    }
    const std::pair<const char*, uint16_t> cases[] = {
        {"KEYFRAME|0", 0}, {"KEYFRAME|65536", 0}, {"KEYFRAME|x", 0}, {"KEYFRAME|-1", 0},
        {"KEYFRAME|", 0},  {"KEYFRAME", 0},       {"KEYFRAME|9", 9}, {"KEYFRAME|65535", 65535},
    };
    for (const auto& [line, number] : cases) {
        agent->writeLine(line);
        const auto frame = agent->nextFrame(3s);
        ASSERT_TRUE(frame) << line;
        EXPECT_TRUE(near(centreOf(*frame), kPlum)) << line;
        if (number != 0) {
            EXPECT_TRUE(frame->answerNumber == number || agent->frameAnswering(number, 3s)) << line;
        }
        EXPECT_FALSE(agent->nextFrame(300ms)) << "more frames after " << line;
    }
}

// Numbered KEYFRAMEs before the stream starts go to one frame of it, which
// carries the last number; the frames of later changes carry 0.
TEST_F(GnomeKeyframe, SeveralNumbersBeforeOneFrameGiveItTheLast) {
    auto window = startRecorder(session, "8c3c78");
    agent->write("KEYFRAME|1\nKEYFRAME|2\nKEYFRAME|3\nSTREAM|30|80|0.5\n");
    ASSERT_EQ(agent->nextText(), "PERM|SCREEN=1");
    EXPECT_TRUE(agent->frameAnswering(3, 5s));
    window.reset();
    auto next = startRecorder(session, "14a096");
    while (auto frame = agent->nextFrame(1s)) EXPECT_EQ(frame->answerNumber, 0);
}

// How many paints after `painted` the colour shows, when it is one of the
// painter's cycle; -1 otherwise.
int paintsAfter(Rgb shown, int painted) {
    for (int later = 0; later < 216; ++later) {
        const int c = (painted + later) % 216;
        if (near(shown, Rgb{c % 6 * 51, c / 6 % 6 * 51, c / 36 * 51})) return later;
    }
    return -1;
}

// The tests' painter, and the last paint it said mutter has shown.
class ColourPainter {
public:
    explicit ColourPainter(const GnomeSession& session)
        : painter_(session.start({"/usr/bin/python3", KESTRIM_COLOUR_PAINTER})), reader_([this] {
              while (!stop_)
                  if (const auto line = painter_->nextLine(100ms); line && line->starts_with("painted "))
                      shown_ = std::stoi(line->substr(8));
          }) {}
    ~ColourPainter() {
        stop_ = true;
        reader_.join();
    }
    int shown() const { return shown_; }

private:
    std::unique_ptr<SessionClient> painter_;
    std::atomic<int> shown_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// While the screen changes all the time, the frame that answers KEYFRAME|N
// shows the screen as it was after the line was written (a paint mutter had
// shown before it, or a later one), never an earlier frame still on its
// way; every number is answered.
TEST_F(GnomeKeyframe, OnABusyScreenTheAnswerShowsTheScreenAfterTheLine) {
    ColourPainter painter(session);
    startStreaming("STREAM|60|80|0.5");
    // Once mutter's animation of the new window is over, the frames show the painter's colours alone.
    int pure = 0;
    while (pure < 5) {
        const auto frame = agent->nextFrame(10s);
        ASSERT_TRUE(frame) << "the painter never painted";
        pure = paintsAfter(centreOf(*frame), 0) >= 0 ? pure + 1 : 0;
    }
    ASSERT_GT(painter.shown(), 0) << "the painter never heard its paints were shown";
    std::mt19937 random(31);
    for (uint16_t number = 1; number <= 40; ++number) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        const int shown = painter.shown();
        agent->writeLine("KEYFRAME|" + std::to_string(number));
        const auto answer = agent->frameAnswering(number, 5s);
        ASSERT_TRUE(answer) << "no answer to " << number;
        const int later = paintsAfter(centreOf(*answer), shown);
        EXPECT_GE(later, 0) << "the answer to " << number << " shows the screen before paint " << shown;
        EXPECT_LT(later, 108) << number;
    }
}

}  // namespace
}  // namespace kestrim::test
