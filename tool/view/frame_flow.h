#pragma once

#include <optional>
#include <stdexcept>

#include "tool/view/agent_frame.h"

namespace kestrim::tool::view {

// Flow control of frames to one tab: at most two frames written and not
// yet acknowledged as drawn. Only the newest frame waits, each newer one
// replacing it, so a slow tab sees the newest screen and never a backlog,
// and a frame counts as in flight only from when its write begins, so none
// waits behind a write that does not finish. Frames are handed out whole.
//
// Threads: the tab's session only.
class FrameFlow {
public:
    static constexpr int kMaxInFlight = 2;

    // A frame from the agent: the one waiting from now.
    void offer(SharedFrame frame) { waiting_ = std::move(frame); }
    // The waiting frame, when one may be written now; it is in flight then.
    std::optional<SharedFrame> take();
    // The page drew a frame. Throws std::logic_error when nothing was in
    // flight (a page that lies).
    void drawn();

    int inFlight() const { return inFlight_; }
    const SharedFrame& waiting() const { return waiting_; }

private:
    int inFlight_ = 0;
    SharedFrame waiting_;
};

}  // namespace kestrim::tool::view
