#include "platform/x11/packed_areas.h"

#include <algorithm>

namespace kestrim::x11 {
namespace {

// Each area starts on a cache line of its own.
constexpr size_t kAlignment = 64;

size_t alignedUp(size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

bool holds(const RowSpan& outer, const RowSpan& inner) {
    return outer.top <= inner.top && inner.bottom <= outer.bottom && outer.left <= inner.left &&
           inner.right <= outer.right;
}

}  // namespace

std::optional<PackedAreas::Placed> PackedAreas::place(const RowSpan& area) {
    const size_t stride = static_cast<size_t>(area.right - area.left) * 4;
    const size_t bytes = stride * static_cast<size_t>(area.bottom - area.top) + spareBytes_;
    if (bytes > capacity_ - used_) return std::nullopt;
    const Placed placed{area, used_, stride};
    used_ = std::min(alignedUp(used_ + bytes), capacity_);
    placed_.push_back(placed);
    return placed;
}

std::optional<PackedAreas::Placed> PackedAreas::holding(const RowSpan& area) const {
    for (const Placed& placed : placed_)
        if (holds(placed.area, area)) return placed;
    return std::nullopt;
}

void PackedAreas::clear() {
    used_ = 0;
    placed_.clear();
}

}  // namespace kestrim::x11
