#include <gtest/gtest.h>

#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

// The examples assume the simulated 1440x900 main display at the origin.
TEST(PointerMotion, AbsoluteMovesMapFractionsOntoTheMainDisplayUnrounded) {
    const struct {
        std::string line;
        Events events;
    } cases[] = {
        {"A|0|0", {"mouse 5 (0,0) button=0"}},
        {"A|1|1", {"mouse 5 (1439,899) button=0"}},
        {"A|0.5|0.5", {"mouse 5 (719.5,449.5) button=0"}},
        {"A|2|-1", {"mouse 5 (1439,0) button=0"}},
        {"A|0.25|0.25|click",
         {"mouse 5 (359.75,224.75) button=0", "mouse 1 (359.75,224.75) button=0", "mouse 2 (359.75,224.75) button=0"}},
        {"A|0.25|0.25|bogus", {"mouse 5 (359.75,224.75) button=0"}},
        {"A|nan|0.5", {}},
        {"A|0.5|inf|click", {}},
        {"A|0.5", {}},
        {"A|0.5|x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({c.line}), c.events) << c.line;
}

TEST(PointerMotion, AbsoluteMovesFollowTheMainDisplaysOrigin) {
    const auto offsetAndTiny = [](SimDesktop& d) { d.setMainDisplayBounds({-100, 50, 1, 1}); };
    EXPECT_EQ(postedBy({"A|1|1"}, offsetAndTiny), (Events{"mouse 5 (-99,51) button=0"}));
}

TEST(PointerMotion, RelativeMovesAreClampedOntoTheMainDisplay) {
    const struct {
        Point from;
        std::string line;
        Events events;
    } cases[] = {
        {{10, 10}, "M|-50|0", {"mouse 5 (0,10) button=0"}},
        {{10, 10}, "M|5000|0", {"mouse 5 (1439,10) button=0"}},
        {{10, 10}, "M|2.5|-0.25", {"mouse 5 (12.5,9.75) button=0"}},
        {{-800, 300}, "M|0|0", {"mouse 5 (0,300) button=0"}},  // brought back from a display to the left
        {{10, 10}, "M|5|", {}},
        {{10, 10}, "M| 5|5", {}},
        {{10, 10}, "M|inf|0", {}},
        {{10, 10}, "M|5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postedBy({c.line}, [&](SimDesktop& d) { d.setPointer(c.from); }), c.events) << c.line;
}

TEST(PointerMotion, RelativeStepsAreLimitedBeforeTheDisplayClamp) {
    const auto wide = [](SimDesktop& d) {
        d.setMainDisplayBounds({0, 0, 100000, 100000});
        d.setPointer(Point{10, 20});
    };
    EXPECT_EQ(postedBy({"M|1e9|-1e9"}, wide), (Events{"mouse 5 (32778,0) button=0"}));
    EXPECT_EQ(postedBy({"M|1e9|1e9"}, wide), (Events{"mouse 5 (32778,32788) button=0"}));
}

TEST(PointerMotion, AnUnreadablePointerStartsFromTheOrigin) {
    EXPECT_EQ(postedBy({"M|3|4"}, [](SimDesktop& d) { d.setPointer(std::nullopt); }),
              (Events{"mouse 5 (3,4) button=0"}));
}

TEST(PointerMotion, MovesBecomeDragsOfTheFirstHeldButton) {
    const auto at = [](SimDesktop& d) { d.setPointer(Point{100, 100}); };
    EXPECT_EQ(postedBy({"C|left|down", "M|5|5"}, at),
              (Events{"mouse 1 (100,100) button=0", "mouse 6 (105,105) button=0"}));
    EXPECT_EQ(postedBy({"C|center|down", "C|right|down", "M|5|5"}, at),
              (Events{"mouse 25 (100,100) button=2", "mouse 3 (100,100) button=1", "mouse 7 (105,105) button=1"}));
    EXPECT_EQ(postedBy({"C|middle|down", "A|0|0"}, at),
              (Events{"mouse 25 (100,100) button=2", "mouse 27 (0,0) button=2"}));
    EXPECT_EQ(postedBy({"C|right|down", "C|left|down", "C|left|up", "M|1|0"}, at).back(), "mouse 7 (101,100) button=1");
}

TEST(PointerMotion, ScrollsInPixelsWithTheVerticalAmountOnTheFirstWheel) {
    const struct {
        std::string line;
        Events events;
    } cases[] = {
        {"S|0|-120", {"scroll -120 0 0"}},
        {"S|30|0", {"scroll 0 30 0"}},
        {"S|5000|-5000", {"scroll -2000 2000 0"}},
        {"S|+7|-7", {"scroll -7 7 0"}},
        {"S|-2147483648|2147483647", {"scroll 2000 -2000 0"}},
        {"S|1.5|0", {}},
        {"S|+|0", {}},
        {"S|2147483648|0", {}},
        {"S|5", {}},
        {"S|5| 5", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({c.line}), c.events) << c.line;
}

}  // namespace
}  // namespace kestrim::test
