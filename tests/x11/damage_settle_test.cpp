#include <gtest/gtest.h>

#include "platform/x11/damage_settle.h"

namespace kestrim::x11 {
namespace {

constexpr double kQuiet = DamageSettle::kQuietSeconds;
constexpr double kLongest = DamageSettle::kLongestWaitSeconds;

TEST(DamageSettle, AChangeOnAnIdleMonitorWaitsForQuietButNotForever) {
    DamageSettle settle;
    EXPECT_EQ(settle.settledAt(), std::nullopt);  // nothing to wait for

    settle.damaged(10.0, true);
    EXPECT_DOUBLE_EQ(*settle.settledAt(), 10.0 + kQuiet);
    settle.damaged(10.0 + kQuiet / 2, false);  // the next strip of the same drawing
    EXPECT_DOUBLE_EQ(*settle.settledAt(), 10.0 + kQuiet / 2 + kQuiet);

    // Damage that never stops is grabbed the longest wait after it began.
    for (double t = 10.0; t < 10.0 + 2 * kLongest; t += kQuiet / 4) settle.damaged(t, false);
    EXPECT_DOUBLE_EQ(*settle.settledAt(), 10.0 + kLongest);

    settle.grabbed();
    EXPECT_EQ(settle.settledAt(), std::nullopt);
}

TEST(DamageSettle, DamageThatCameWhileAGrabWasDueWaitsForNothing) {
    DamageSettle settle;
    settle.damaged(5.0, false);
    EXPECT_EQ(settle.settledAt(), std::nullopt);
    settle.damaged(5.0 + kQuiet / 2, false);
    EXPECT_EQ(settle.settledAt(), std::nullopt);
}

}  // namespace
}  // namespace kestrim::x11
