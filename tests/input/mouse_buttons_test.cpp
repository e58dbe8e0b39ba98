#include <gtest/gtest.h>

#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

const auto kPointerAt50x60 = [](SimDesktop& d) { d.setPointer(Point{50, 60}); };

TEST(MouseButtons, ClickCommandsActAtThePointer) {
    const struct {
        std::string line;
        Events events;
    } cases[] = {
        {"C", {"mouse 1 (50,60) button=0", "mouse 2 (50,60) button=0"}},
        {"C|RIGHT|Click", {"mouse 3 (50,60) button=1", "mouse 4 (50,60) button=1"}},
        {"C|middle|dbl",
         {"mouse 25 (50,60) button=2 click=1", "mouse 26 (50,60) button=2 click=1", "mouse 25 (50,60) button=2 click=2",
          "mouse 26 (50,60) button=2 click=2"}},
        {"C|center|DBL",
         {"mouse 25 (50,60) button=2 click=1", "mouse 26 (50,60) button=2 click=1", "mouse 25 (50,60) button=2 click=2",
          "mouse 26 (50,60) button=2 click=2"}},
        {"C|foo|bar", {"mouse 1 (50,60) button=0", "mouse 2 (50,60) button=0"}},
        {"C||", {"mouse 1 (50,60) button=0", "mouse 2 (50,60) button=0"}},
        {"C|left|up", {"mouse 2 (50,60) button=0"}},
        {"C|left|down|extra", {"mouse 1 (50,60) button=0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({c.line}, kPointerAt50x60), c.events) << c.line;
    EXPECT_EQ(postedBy({"C|left|down", "C|left|click"}, kPointerAt50x60),
              (Events{"mouse 1 (50,60) button=0", "mouse 1 (50,60) button=0", "mouse 2 (50,60) button=0"}));
}

TEST(MouseButtons, TrackHeldButtonsThroughDownUpAndClicks) {
    SimAgent sim(kPointerAt50x60);
    auto held = [&] { return sim.agent().state().heldInput().buttons; };
    sim.execute("C|left|down");
    EXPECT_EQ(held(), (std::vector<MouseButton>{kLeftButton}));
    sim.execute("C|left|click");  // press again, release, and no longer held
    EXPECT_TRUE(held().empty());
    sim.execute("C|right|down");
    sim.execute("C|right|down");
    EXPECT_EQ(held(), (std::vector<MouseButton>{kRightButton}));
    sim.execute("C|right|up");
    EXPECT_TRUE(held().empty());
    sim.execute("C|middle|down");
    sim.execute("C|middle|dbl");
    EXPECT_TRUE(held().empty());
}

// The held set at the moment each event is posted, as a release running on
// another thread would find it: a button that may be down is always in it.
TEST(MouseButtons, KeepEachButtonHeldFromJustBeforeItsFirstPressToJustAfterItsLastRelease) {
    const struct {
        std::vector<std::string> lines;
        std::vector<std::vector<MouseButton>> heldAtEachPost;
    } cases[] = {
        {{"C|right|click"}, {{kRightButton}, {kRightButton}}},
        {{"C|left|dbl"}, {{kLeftButton}, {kLeftButton}, {kLeftButton}, {kLeftButton}}},
        {{"C|middle|down", "C|middle|up"}, {{kCenterButton}, {kCenterButton}}},
    };
    for (const auto& c : cases) {
        SimAgent sim(kPointerAt50x60);
        std::vector<std::vector<MouseButton>> held;
        sim.desktop().observePosts(
            [&](const std::string&) { held.push_back(sim.agent().state().heldInput().buttons); });
        for (const auto& line : c.lines) sim.execute(line);
        EXPECT_EQ(held, c.heldAtEachPost) << c.lines.back();
        EXPECT_TRUE(sim.agent().state().heldInput().buttons.empty()) << c.lines.back();
    }
}

TEST(MouseButtons, AbsoluteActionKeywordsAreCaseSensitive) {
    const struct {
        std::string line;
        Events events;
    } cases[] = {
        {"A|0.5|0.5|rclick",
         {"mouse 5 (719.5,449.5) button=0", "mouse 3 (719.5,449.5) button=1", "mouse 4 (719.5,449.5) button=1"}},
        {"A|0.5|0.5|dbl",
         {"mouse 5 (719.5,449.5) button=0", "mouse 1 (719.5,449.5) button=0 click=1",
          "mouse 2 (719.5,449.5) button=0 click=1", "mouse 1 (719.5,449.5) button=0 click=2",
          "mouse 2 (719.5,449.5) button=0 click=2"}},
        {"A|0.5|0.5|down", {"mouse 5 (719.5,449.5) button=0", "mouse 1 (719.5,449.5) button=0"}},
        {"A|0.5|0.5|up", {"mouse 5 (719.5,449.5) button=0", "mouse 2 (719.5,449.5) button=0"}},
        {"A|0.5|0.5|Click", {"mouse 5 (719.5,449.5) button=0"}},
        {"A|0.5|0.5|RCLICK", {"mouse 5 (719.5,449.5) button=0"}},
        {"A|0.5|0.5|right", {"mouse 5 (719.5,449.5) button=0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({c.line}, kPointerAt50x60), c.events) << c.line;
}

TEST(MouseButtons, AbsoluteDragPressesMovesAndReleasesWhileHeld) {
    EXPECT_EQ(postedBy({"A|0|0|down", "A|1|1", "A|1|0|up", "A|0|1"}),
              (Events{"mouse 5 (0,0) button=0", "mouse 1 (0,0) button=0", "mouse 6 (1439,899) button=0",
                      "mouse 6 (1439,0) button=0", "mouse 2 (1439,0) button=0", "mouse 5 (0,899) button=0"}));
}

TEST(MouseButtons, AnEventThatCannotBeCreatedIsSkippedAndTheBooksStillKept) {
    SimAgent sim(kPointerAt50x60);
    sim.desktop().refuseEvents([](const InputEvent& e) { return e.kind == InputEventKind::Mouse; });
    sim.execute("C|right|down");
    EXPECT_EQ(sim.agent().state().heldInput().buttons, (std::vector<MouseButton>{kRightButton}));
    sim.execute("C|right|dbl");
    EXPECT_TRUE(sim.agent().state().heldInput().buttons.empty());
    EXPECT_TRUE(sim.desktop().posted().empty());
}

}  // namespace
}  // namespace kestrim::test
