#include <gtest/gtest.h>

#include "platform/x11/packed_areas.h"

namespace kestrim::x11 {
namespace {

// Areas go one after another, each on a cache line of its own with the
// spare bytes after it, until the next one would not fit; the one holding
// an area is found, and a cleared buffer starts over.
TEST(PackedAreas, PlacesAreasOneAfterAnotherUntilFull) {
    PackedAreas packed(4096, 16);
    const auto first = packed.place(RowSpan{0, 2, 10, 20});  // 40 bytes a row, 96 with the spare
    const auto second = packed.place(RowSpan{5, 9, 0, 3});   // 12 bytes a row
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->offset, 0u);
    EXPECT_EQ(first->stride, 40u);
    EXPECT_EQ(second->offset, 128u);
    EXPECT_EQ(second->stride, 12u);
    EXPECT_FALSE(packed.place(RowSpan{0, 100, 0, 10}));  // 4,016 bytes more

    EXPECT_EQ(packed.holding(RowSpan{1, 2, 12, 20})->offset, 0u);
    EXPECT_EQ(packed.holding(RowSpan{5, 9, 0, 3})->offset, 128u);
    EXPECT_FALSE(packed.holding(RowSpan{0, 3, 10, 20}));

    packed.clear();
    EXPECT_FALSE(packed.holding(RowSpan{1, 2, 12, 20}));
    EXPECT_EQ(packed.place(RowSpan{0, 100, 0, 10})->offset, 0u);
}

}  // namespace
}  // namespace kestrim::x11
