#pragma once

#include <chrono>

#include "client/agent_client.h"

namespace kestrim::tool::mcp {

struct SettledScreen {
    client::VideoFrame frame;  // the newest frame: the screen as it is now
    bool changed = false;      // the screen changed during the watch
    bool settled = false;      // it was still for the quiet period before time ran out
};

// Frames of the screen on demand. The agent streams only while a call needs
// frames: the first frame of a stream is taken as soon as it starts, so a
// new stream always shows the screen as it is, still or not, and a desktop
// left alone between calls costs nothing.
//
// Threads: the caller's, one call at a time, as the agent client's.
class ScreenFeed {
public:
    ScreenFeed(client::AgentClient& agent, int qualityPercent) : agent_(agent), quality_(qualityPercent) {}

    // One frame of the screen as it is now, at `scale` of the display.
    // Throws ToolFailure when the screen cannot be captured.
    client::VideoFrame grab(double scale);
    // Frames until the screen has been still for `quietPeriod` or `limit` has passed.
    SettledScreen settle(double scale, std::chrono::milliseconds quietPeriod, std::chrono::milliseconds limit);

private:
    class Stream;

    client::AgentClient& agent_;
    int quality_;
};

}  // namespace kestrim::tool::mcp
