#pragma once

#include <cstdint>

namespace kestrim::linux_common {

// A logical coordinate within an extent of `extent` pixels, at the nearest
// pixel; 0 for one that is not finite.
uint32_t withinExtent(double v, int32_t extent);

}  // namespace kestrim::linux_common
