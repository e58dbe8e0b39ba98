#include "tool/mcp/screen_feed.h"

#include <algorithm>

#include "tool/mcp/stillness.h"
#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;
using Clock = steady_clock;

// Fast enough that a changing screen sends a frame well within the quiet period.
constexpr int kFramesPerSecond = 20;
constexpr auto kFirstFrameTimeout = seconds(10);

milliseconds until(TimePoint deadline) {
    return std::max(milliseconds(0), duration_cast<milliseconds>(deadline - Clock::now()));
}

}  // namespace

// A stream for the life of one call: started at the given scale, stopped on
// the way out, whatever the way.
class ScreenFeed::Stream {
public:
    Stream(client::AgentClient& agent, int quality, double scale) : agent_(agent), quality_(quality) {
        // What an earlier stream left in the pipe predates this call.
        while (agent_.nextPacket(milliseconds(0))) {}
        agent_.send(client::CommandLine::stream(kFramesPerSecond, quality_, scale));
    }
    ~Stream() {
        try {
            agent_.send(client::CommandLine::stream(0, quality_, 1.0));
        } catch (const std::exception&) {
            // The agent has gone; the next call starts a new one.
        }
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The next frame before the deadline, or nothing.
    std::optional<client::VideoFrame> nextFrame(TimePoint deadline) {
        while (auto packet = agent_.nextPacket(until(deadline))) {
            if (auto* frame = std::get_if<client::VideoFrame>(&*packet)) return std::move(*frame);
            if (auto* text = std::get_if<client::TextLine>(&*packet); text && text->text == "PERM|SCREEN=0") {
                throw ToolFailure(
                    "the screen cannot be captured: on macOS allow Screen Recording for the application that runs "
                    "kestrim mcp (System Settings, Privacy & Security); on X11 the display could not be read");
            }
        }
        if (agent_.outputEnded()) throw ToolFailure("the agent ended; the next call starts it again");
        return std::nullopt;
    }

    client::VideoFrame firstFrame() {
        auto frame = nextFrame(Clock::now() + kFirstFrameTimeout);
        if (!frame) throw ToolFailure("no frame of the screen came from the agent within 10 seconds");
        return std::move(*frame);
    }

private:
    client::AgentClient& agent_;
    int quality_;
};

client::VideoFrame ScreenFeed::grab(double scale) { return Stream(agent_, quality_, scale).firstFrame(); }

SettledScreen ScreenFeed::settle(double scale, milliseconds quietPeriod, milliseconds limit) {
    const TimePoint deadline = Clock::now() + limit;
    Stream stream(agent_, quality_, scale);
    SettledScreen result{stream.firstFrame(), false, false};
    Stillness stillness(quietPeriod);
    stillness.onFrame(result.frame.jpeg, Clock::now());
    for (;;) {
        const TimePoint stillAt = stillness.stillAt();
        if (stillAt <= Clock::now()) {
            result.settled = true;
            break;
        }
        if (deadline <= Clock::now()) break;
        auto frame = stream.nextFrame(std::min(stillAt, deadline));
        if (!frame) continue;
        stillness.onFrame(frame->jpeg, Clock::now());
        result.frame = std::move(*frame);
    }
    result.changed = stillness.changed();
    return result;
}

}  // namespace kestrim::tool::mcp
