#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace kestrim::x11 {

// Scales a monitor's pixels to a stream's size an area at a time, each area
// made from a copy of just the monitor's pixels it needs, so that a grab
// need read no more of the monitor than changed. Every area comes out as it
// does in a scale of the whole monitor: the filter is placed by the whole
// monitor's geometry.
//
// Areas are in pixels: RowSpan's rows and columns of the monitor, or of the
// scaled image.
// Threads: none of its own; holds nothing but sizes.
class AreaScaler {
public:
    // The scaler reads up to this many bytes past the end of a copy's last
    // row: whatever holds a copy must have them to spare after it.
    static constexpr size_t kOverreadBytes = 64;

    AreaScaler(int monitorWidth, int monitorHeight, int width, int height);

    // The area of the scaled image that the monitor's `area` reaches through
    // the filter, widened to whole groups of libyuv's row functions.
    RowSpan scaledArea(const RowSpan& area) const;
    // The same for each of `areas`, in order and merged (as mergedRows).
    std::vector<RowSpan> scaledAreas(const std::vector<RowSpan>& areas) const;
    // The monitor's pixels that the scaled image's `scaled` area is made
    // from, with a margin for the rounding of libyuv's steps.
    RowSpan sourceOf(const RowSpan& scaled) const;

    // Scales the area `scaled` into `to` (the whole scaled image, its rows
    // packed) from `copy`: the monitor's pixels of `copied`, which holds
    // sourceOf(scaled), `stride` bytes a row.
    void scale(const uint8_t* copy, size_t stride, const RowSpan& copied, const RowSpan& scaled, uint8_t* to) const;
    // Scales the whole monitor into `to`.
    void scaleWhole(const ImageView& monitor, uint8_t* to) const;

private:
    int monitorWidth_, monitorHeight_, width_, height_;
    double down_, across_;  // scaled pixels a monitor pixel
};

}  // namespace kestrim::x11
