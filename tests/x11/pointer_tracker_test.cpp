#include <gtest/gtest.h>

#include "platform/x11/pointer_tracker.h"

namespace kestrim::x11 {
namespace {

constexpr double kTrust = 0.001;

TEST(PointerTracker, VouchesForTheLastMoveOrQueryOnlyWhileItIsFresh) {
    PointerTracker tracker(kTrust);
    EXPECT_EQ(tracker.known(1.0), std::nullopt);
    tracker.observed({10, 20}, 1.0);
    EXPECT_EQ(tracker.known(1.0005), (RootPoint{10, 20}));
    tracker.moved({11, 20}, 1.0008);
    EXPECT_EQ(tracker.known(1.0017), (RootPoint{11, 20}));
    EXPECT_EQ(tracker.known(1.0019), std::nullopt);  // a hand may have moved it since
    EXPECT_EQ(tracker.known(0.5), std::nullopt);     // a clock that went back vouches for nothing
}

TEST(PointerTracker, KeepsOneQueryInFlightBehindTheMoves) {
    PointerTracker tracker(kTrust);
    EXPECT_FALSE(tracker.wantsCheck());  // nothing moved yet
    tracker.moved({1, 1}, 1.0);
    ASSERT_TRUE(tracker.wantsCheck());
    tracker.checkSent(7);
    tracker.moved({2, 1}, 1.0001);
    EXPECT_FALSE(tracker.wantsCheck());  // the first is still out
    EXPECT_EQ(tracker.checkInFlight(), 7u);
    tracker.checked(RootPoint{1, 1});
    EXPECT_EQ(tracker.checkInFlight(), std::nullopt);
    EXPECT_TRUE(tracker.wantsCheck());  // the second move is not checked yet
    EXPECT_EQ(tracker.known(1.0002), (RootPoint{2, 1}));
}

TEST(PointerTracker, AMoveThatDidNotLandWhereSentMakesThePositionUnknown) {
    const struct {
        const char* what;
        std::optional<RootPoint> answer;
        bool stillKnown;
    } cases[] = {
        {"landed", RootPoint{500, 10}, true},
        {"confined short of it", RootPoint{299, 10}, false},
        {"query failed", std::nullopt, false},
    };
    for (const auto& c : cases) {
        PointerTracker tracker(kTrust);
        tracker.moved({500, 10}, 1.0);
        tracker.checkSent(1);
        tracker.checked(c.answer);
        EXPECT_EQ(tracker.known(1.0).has_value(), c.stillKnown) << c.what;
    }
}

TEST(PointerTracker, ForgetsOnRequest) {
    PointerTracker tracker(kTrust);
    tracker.moved({5, 5}, 1.0);
    tracker.forget();
    EXPECT_EQ(tracker.known(1.0), std::nullopt);
}

}  // namespace
}  // namespace kestrim::x11
