#include <gtest/gtest.h>

#include "core/flush_pacer.h"
#include "tests/support/fake_clock.h"

namespace kestrim {
namespace {

constexpr double kMaxHold = 0.005;

TEST(FlushPacer, FlushesWhenTheInputRunsDryAndAtLeastEveryMaxHoldDuringABurst) {
    test::FakeClock clock;
    FlushPacer pacer(clock, kMaxHold);
    EXPECT_TRUE(pacer.afterCommand(false));
    // A burst: held from its first command on, flushed once the hold is up.
    EXPECT_FALSE(pacer.afterCommand(true));
    clock.advance(0.004);
    EXPECT_FALSE(pacer.afterCommand(true));
    clock.advance(0.002);
    EXPECT_TRUE(pacer.afterCommand(true));
    // The next hold starts at the next command, not at the flush.
    clock.advance(0.003);
    EXPECT_FALSE(pacer.afterCommand(true));
    clock.advance(0.004);
    EXPECT_FALSE(pacer.afterCommand(true));
    EXPECT_TRUE(pacer.afterCommand(false));
    // A new burst after the input ran dry holds afresh.
    clock.advance(1.0);
    EXPECT_FALSE(pacer.afterCommand(true));
}

}  // namespace
}  // namespace kestrim
