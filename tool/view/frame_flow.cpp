#include "tool/view/frame_flow.h"

#include <utility>

namespace kestrim::tool::view {

std::optional<SharedFrame> FrameFlow::offer(SharedFrame frame) {
    if (inFlight_ >= kMaxInFlight) {
        waiting_ = std::move(frame);
        return std::nullopt;
    }
    ++inFlight_;
    return frame;
}

std::optional<SharedFrame> FrameFlow::drawn() {
    if (inFlight_ == 0) throw std::logic_error("a frame acknowledged that was never sent");
    --inFlight_;
    if (!waiting_) return std::nullopt;
    ++inFlight_;
    return std::exchange(waiting_, nullptr);
}

}  // namespace kestrim::tool::view
