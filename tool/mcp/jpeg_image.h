#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tool/mcp/screen_space.h"

namespace kestrim::tool::mcp {

struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// Decodes a JPEG, takes `region` of it (in its own pixels, clipped to the
// image), scales that to `size` and encodes it again; nothing when the JPEG
// cannot be read or the region is empty.
std::optional<std::vector<uint8_t>> reencodeRegion(std::span<const uint8_t> jpeg, Region region, Size size,
                                                   int qualityPercent);

}  // namespace kestrim::tool::mcp
