#pragma once

#include <optional>
#include <vector>

#include "platform/image.h"

namespace kestrim::x11 {

// The smallest area that covers both.
RowSpan enclosing(const RowSpan& a, const RowSpan& b);

// Sorted by top, with spans whose rows overlap or touch made one, which
// covers the columns of both.
std::vector<RowSpan> mergedRows(std::vector<RowSpan> rows);

// The rows of `rows` outside `read` (all of them without it), as spans of
// whole rows: what must still be read so that every row of `rows` is.
std::vector<RowSpan> rowsOutside(const std::vector<RowSpan>& rows, const std::optional<RowSpan>& read);

}  // namespace kestrim::x11
