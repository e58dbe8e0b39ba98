#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace kestrim::x11 {

// Where the areas one grab reads lie in a buffer (the shared segment): one
// after another, each as narrow as itself, with `spareBytes` after each for
// a reader that reads a little past an area's end.
//
// Threads: one at a time (the grab thread's).
class PackedAreas {
public:
    struct Placed {
        RowSpan area;       // of the monitor
        size_t offset = 0;  // of its first pixel in the buffer
        size_t stride = 0;  // bytes from one of its rows to the next
    };

    PackedAreas(size_t capacity, size_t spareBytes) : capacity_(capacity), spareBytes_(spareBytes) {}

    // Room for `area`, after those placed before; nothing when the buffer has
    // none left.
    std::optional<Placed> place(const RowSpan& area);
    // An area placed that holds all of `area`; nothing when none does.
    std::optional<Placed> holding(const RowSpan& area) const;
    // Forgets every area placed: the next grab starts at the beginning.
    void clear();

private:
    size_t capacity_;
    size_t spareBytes_;
    size_t used_ = 0;
    std::vector<Placed> placed_;
};

}  // namespace kestrim::x11
