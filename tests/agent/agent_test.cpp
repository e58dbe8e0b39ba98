#include <gtest/gtest.h>

#include "tests/support/sim_agent.h"

namespace kestrim::test {
namespace {

TEST(Agent, AnnouncesPermissionsAndTheMainDisplayInPoints) {
    SimAgent sim([](SimDesktop& d) {
        d.setMainDisplayBounds({0, 0, 1440.9, 900.2});
        d.setPermissions(false, true);
    });
    sim.agent().announce();
    EXPECT_EQ(sim.texts(), (std::vector<std::string>{"PERM|SCREEN=0", "PERM|AX=1", "READY|1440|900"}));
}

TEST(Agent, ReleasesHeldInputAtTheEndOfInput) {
    SimAgent sim;
    sim.agent().state().pressButton(kLeftButton);
    sim.agent().state().pressKey(55);
    sim.desktop().setPointer(Point{12, 34});
    sim.serve("");
    EXPECT_EQ(sim.desktop().posted(), (std::vector<std::string>{"mouse 2 (12,34) button=0", "key 55 up flags=0x0"}));
}

TEST(Agent, ReleaseAllReleasesButtonsBeforeModifiersAndEmptiesBothSets) {
    SimAgent sim;
    auto& state = sim.agent().state();
    state.pressButton(kCenterButton);
    state.pressButton(kRightButton);
    state.pressKey(56);
    // The events cannot be created, yet the sets are emptied.
    sim.desktop().refuseEvents([](const InputEvent& e) { return e.kind == InputEventKind::Keyboard; });
    sim.execute("RELEASE_ALL");
    EXPECT_EQ(sim.desktop().posted(), (std::vector<std::string>{"mouse 4 (0,0) button=1", "mouse 26 (0,0) button=2"}));
    sim.desktop().clearRecords();
    sim.execute("RELEASE_ALL|now");
    EXPECT_TRUE(sim.desktop().posted().empty());
}

}  // namespace
}  // namespace kestrim::test
