#include "tool/view/frame_flow.h"

#include <utility>

namespace kestrim::tool::view {

std::optional<SharedFrame> FrameFlow::take() {
    if (!waiting_ || inFlight_ >= kMaxInFlight) return std::nullopt;
    ++inFlight_;
    return std::exchange(waiting_, nullptr);
}

void FrameFlow::drawn() {
    if (inFlight_ == 0) throw std::logic_error("a frame acknowledged that was never sent");
    --inFlight_;
}

}  // namespace kestrim::tool::view
