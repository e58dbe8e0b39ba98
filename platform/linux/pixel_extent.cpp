#include "platform/linux/pixel_extent.h"

#include <algorithm>
#include <cmath>

namespace kestrim::linux_common {

uint32_t withinExtent(double v, int32_t extent) {
    if (!std::isfinite(v)) return 0;
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, static_cast<double>(extent - 1))));
}

}  // namespace kestrim::linux_common
