#include <gtest/gtest.h>

#include <algorithm>

#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

Events sorted(Events events) {
    std::sort(events.begin(), events.end());
    return events;
}

TEST(ReleaseInput, ReleasesEveryHeldButtonAtThePointerThenEmptiesTheSets) {
    SimAgent sim([](SimDesktop& d) { d.setPointer(Point{5, 6}); });
    sim.execute("RELEASE_ALL");
    EXPECT_TRUE(sim.desktop().posted().empty());
    sim.execute("C|left|down");
    sim.execute("C|right|down");
    sim.execute("C|middle|down");
    sim.execute("M|1|1");
    sim.desktop().clearRecords();
    sim.execute("RELEASE_ALL");
    EXPECT_EQ(sorted(sim.desktop().posted()),
              (Events{"mouse 2 (6,7) button=0", "mouse 26 (6,7) button=2", "mouse 4 (6,7) button=1"}));
    sim.desktop().clearRecords();
    sim.execute("RELEASE_ALL");
    sim.execute("M|1|1");
    EXPECT_EQ(sim.desktop().posted(), (Events{"mouse 5 (7,8) button=0"}));
}

// A chord cut short leaves its modifiers in the held set; the release lifts
// them after the buttons, with no modifier flag.
TEST(ReleaseInput, ReleasesButtonsBeforeModifiersLeftByACutShortChord) {
    SimAgent sim([](SimDesktop& d) { d.setPointer(Point{5, 6}); });
    sim.execute("C|left|down");
    bool cutShort = false;
    sim.desktop().observePosts([&](const std::string& event) {
        if (event != "key 56 down flags=0x120000" || cutShort) return;
        cutShort = true;
        sim.execute("RELEASE_ALL");
    });
    sim.execute("K|cmd+shift+4");
    const Events posted = sim.desktop().posted();
    const Events release(posted.begin() + 3, posted.begin() + 6);
    EXPECT_EQ(release[0], "mouse 2 (5,6) button=0");
    EXPECT_EQ(sorted({release[1], release[2]}), (Events{"key 55 up flags=0x0", "key 56 up flags=0x0"}));
    EXPECT_TRUE(sim.agent().state().heldInput().buttons.empty());
    EXPECT_TRUE(sim.agent().state().heldInput().keys.empty());
}

TEST(ReleaseInput, TheDesktopFinishesItsInputAfterTheReleaseAtTheEndOfInput) {
    SimAgent sim([](SimDesktop& d) { d.setPointer(Point{5, 6}); });
    sim.execute("C|left|down");
    sim.desktop().clearRecords();
    sim.serve("");
    const Events ops = sim.desktop().operations();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2], "post mouse 2 (5,6) button=0");
    EXPECT_EQ(ops.back(), "finishInput");
}

}  // namespace
}  // namespace kestrim::test
