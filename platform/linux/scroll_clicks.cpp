#include "platform/linux/scroll_clicks.h"

namespace kestrim::linux_common {

int32_t ScrollAxis::clicksFor(int32_t pixels) {
    if (pixels == 0) return 0;
    if ((pixels > 0) != (remainder_ > 0)) remainder_ = 0;
    // 64 bits: the caller may pass any amount, not only the core's clamped ones.
    const int64_t total = int64_t{remainder_} + pixels;
    const auto clicks = static_cast<int32_t>(total / kPixelsPerScrollClick);
    remainder_ = static_cast<int32_t>(total % kPixelsPerScrollClick);
    return clicks;
}

}  // namespace kestrim::linux_common
