#include "platform/x11/damage_rows.h"

#include <algorithm>

namespace kestrim::x11 {

RowSpan enclosing(const RowSpan& a, const RowSpan& b) {
    return RowSpan{std::min(a.top, b.top), std::max(a.bottom, b.bottom), std::min(a.left, b.left),
                   std::max(a.right, b.right)};
}

std::vector<RowSpan> mergedRows(std::vector<RowSpan> rows) {
    std::sort(rows.begin(), rows.end(), [](const RowSpan& a, const RowSpan& b) { return a.top < b.top; });
    std::vector<RowSpan> merged;
    for (const RowSpan& r : rows) {
        if (!merged.empty() && r.top <= merged.back().bottom) {
            merged.back() = enclosing(merged.back(), r);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

std::vector<RowSpan> rowsOutside(const std::vector<RowSpan>& rows, const std::optional<RowSpan>& read) {
    std::vector<RowSpan> outside;
    for (const RowSpan& r : rows) {
        if (!read) {
            outside.push_back(RowSpan{r.top, r.bottom});
            continue;
        }
        if (r.top < std::min(r.bottom, read->top)) outside.push_back(RowSpan{r.top, std::min(r.bottom, read->top)});
        if (std::max(r.top, read->bottom) < r.bottom) outside.push_back(RowSpan{std::max(r.top, read->bottom), r.bottom});
    }
    return outside;
}

}  // namespace kestrim::x11
