#include <gtest/gtest.h>

#include "platform/x11/damage_rows.h"

namespace kestrim::x11 {
namespace {

TEST(DamageRows, MergesSpansWhoseRowsOverlapOrTouch) {
    const auto merged = mergedRows({{50, 60, 0, 10}, {0, 10, 5, 8}, {10, 20, 30, 40}, {55, 70, 20, 25}});
    EXPECT_EQ(merged, (std::vector<RowSpan>{{0, 20, 5, 40}, {50, 70, 0, 25}}));
}

// What a read of some rows leaves unread of the damaged ones: nothing, the
// rows above, below, or both, or all of them without a read.
TEST(DamageRows, RowsOutsideAReadAreWhatIsLeftToRead) {
    struct Case {
        std::vector<RowSpan> damaged;
        std::optional<RowSpan> read;
        std::vector<RowSpan> left;
    };
    const Case cases[] = {
        {{{10, 20, 3, 9}}, RowSpan{0, 40}, {}},
        {{{10, 20, 3, 9}}, RowSpan{15, 40}, {{10, 15}}},
        {{{10, 20, 3, 9}}, RowSpan{0, 12}, {{12, 20}}},
        {{{10, 20, 3, 9}}, RowSpan{12, 14}, {{10, 12}, {14, 20}}},
        {{{10, 20, 3, 9}, {30, 35}}, RowSpan{20, 30}, {{10, 20}, {30, 35}}},
        {{{10, 20, 3, 9}, {30, 35}}, std::nullopt, {{10, 20}, {30, 35}}},
    };
    for (const Case& c : cases) EXPECT_EQ(rowsOutside(c.damaged, c.read), c.left);
}

}  // namespace
}  // namespace kestrim::x11
