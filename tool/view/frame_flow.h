#pragma once

#include <optional>
#include <stdexcept>

#include "tool/view/agent_frame.h"

namespace kestrim::tool::view {

// Flow control of frames to one tab: at most two frames sent and not yet
// acknowledged as drawn; while the tab is behind, one frame waits and each
// newer frame replaces it, so a slow tab sees the newest screen and never a
// backlog. Frames are handed out whole.
//
// Threads: the tab's session only.
class FrameFlow {
public:
    static constexpr int kMaxInFlight = 2;

    // A frame from the agent; returns it when it may go now.
    std::optional<SharedFrame> offer(SharedFrame frame);
    // The page drew a frame; returns the waiting one when it may go now.
    // Throws std::logic_error when nothing was in flight (a page that lies).
    std::optional<SharedFrame> drawn();

    int inFlight() const { return inFlight_; }
    bool hasWaiting() const { return waiting_ != nullptr; }

private:
    int inFlight_ = 0;
    SharedFrame waiting_;
};

}  // namespace kestrim::tool::view
