#include <gtest/gtest.h>

#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

std::string down(int code, const char* flags) { return "key " + std::to_string(code) + " down flags=" + flags; }
std::string up(int code, const char* flags) { return "key " + std::to_string(code) + " up flags=" + flags; }

TEST(KeyChord, PressesModifiersAroundTheMainKeyWithTheChordsFlags) {
    const struct {
        std::string line;
        Events events;
    } cases[] = {
        {"K|c", {down(8, "0x0"), up(8, "0x0")}},
        {"K| ctrl+c \t", {down(59, "0x40000"), down(8, "0x40000"), up(8, "0x40000"), up(59, "0x0")}},
        {"K|A+B", {down(11, "0x0"), up(11, "0x0")}},
        {"K|A+FOO", {down(0, "0x0"), up(0, "0x0")}},
        {"K|SHIFT", {down(56, "0x20000"), up(56, "0x0")}},
        {"K|CMD+COMMAND+V", {down(55, "0x100000"), down(9, "0x100000"), up(9, "0x100000"), up(55, "0x0")}},
        {"K|win_d", {down(103, "0x0"), up(103, "0x0")}},
        {"K|Win+D", {down(103, "0x0"), up(103, "0x0")}},
        {"K|alt_tab", {down(55, "0x100000"), down(48, "0x100000"), up(48, "0x100000"), up(55, "0x0")}},
        {"K|ALT+TAB", {down(58, "0x80000"), down(48, "0x80000"), up(48, "0x80000"), up(58, "0x0")}},
        {"K|CTRL_ALT_DEL",
         {down(59, "0xC0000"), down(58, "0xC0000"), down(117, "0xC0000"), up(117, "0xC0000"), up(58, "0x40000"),
          up(59, "0x0")}},
        {"K|A+B+C+D+E+F+SHIFT", {down(3, "0x0"), up(3, "0x0")}},
        {"K|CMD++", {down(55, "0x100000"), up(55, "0x0")}},
        {"K|CMD+A|extra", {down(55, "0x100000"), down(0, "0x100000"), up(0, "0x100000"), up(55, "0x0")}},
        {"K|DELETE", {down(117, "0x0"), up(117, "0x0")}},
        {"K|bksp", {down(51, "0x0"), up(51, "0x0")}},
        // Full Unicode upper-casing, whatever the locale: dotless i is I, long s is S.
        {"K|ctrl+\u0131", {down(59, "0x40000"), down(34, "0x40000"), up(34, "0x40000"), up(59, "0x0")}},
        {"K|\u017F", {down(1, "0x0"), up(1, "0x0")}},
        {"K|\uFB00", {}},  // the ff ligature upper-cases to "FF", no key
        {"K|CMD + A", {}},
        {"K|+", {}},
        {"K|++", {}},
        {"K|", {}},
        {"K", {}},
        {"K|\u00A0", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({c.line}), c.events) << c.line;
}

// The held set at the moment each event is posted, as a release running on
// another thread would find it.
TEST(KeyChord, KeepsEachKeyHeldFromJustBeforeItsDownToJustAfterItsUp) {
    SimAgent sim;
    std::vector<std::vector<KeyCode>> heldAtEachPost;
    sim.desktop().observePosts(
        [&](const std::string&) { heldAtEachPost.push_back(sim.agent().state().heldInput().keys); });
    sim.execute("K|cmd+shift+4");
    EXPECT_EQ(sim.desktop().posted(), (Events{down(55, "0x120000"), down(56, "0x120000"), down(21, "0x120000"),
                                              up(21, "0x120000"), up(56, "0x100000"), up(55, "0x0")}));
    EXPECT_EQ(heldAtEachPost, (std::vector<std::vector<KeyCode>>{
                                  {55}, {55, 56}, {21, 55, 56}, {21, 55, 56}, {55, 56}, {55}}));
    EXPECT_TRUE(sim.agent().state().heldInput().keys.empty());
}

// K|chord|down leaves keys standing: chords and clicks meanwhile carry their
// flags and leave them down, and K|chord|up or RELEASE_ALL lets them go.
TEST(KeyChord, HeldKeysStandUntilLetGo) {
    const auto pointer = [](SimDesktop& d) { d.setPointer(Point{5, 6}); };
    EXPECT_EQ(postedBy({"K|shift+ctrl|down", "K|a", "C", "K|shift|down", "K|ctrl+shift|up", "K|a", "K|ctrl|up"},
                       pointer),
              (Events{down(56, "0x60000"), down(59, "0x60000"), down(0, "0x60000"), up(0, "0x60000"),
                      "mouse 1 (5,6) button=0 flags=0x60000", "mouse 2 (5,6) button=0 flags=0x60000",
                      up(56, "0x40000"), up(59, "0x0"), down(0, "0x0"), up(0, "0x0")}));
    EXPECT_EQ(postedBy({"K|cmd+a|down", "K|a|up", "K|shift+a"}),
              (Events{down(55, "0x100000"), down(0, "0x100000"), up(0, "0x100000"), down(56, "0x120000"),
                      down(0, "0x120000"), up(0, "0x120000"), up(56, "0x100000")}));

    SimAgent sim;
    sim.execute("K|cmd+a|down");
    EXPECT_EQ(sim.agent().state().heldInput().keys, (std::vector<KeyCode>{0, 55}));
    sim.execute("RELEASE_ALL");
    EXPECT_EQ(sim.desktop().posted(), (Events{down(55, "0x100000"), down(0, "0x100000"), up(0, "0x0"), up(55, "0x0")}));
    sim.execute("K|cmd+a|up");  // nothing stands any more
    sim.execute("K|a");
    EXPECT_EQ(sim.desktop().posted().size(), 6u);
    EXPECT_EQ(sim.desktop().posted().back(), up(0, "0x0"));
}

TEST(KeyChord, SkipsEventsThatCannotBeCreatedAndStillKeepsTheBooks) {
    SimAgent sim;
    sim.desktop().refuseEvents([](const InputEvent& e) { return e.keyCode == 55 || (e.keyCode == 0 && e.keyDown); });
    sim.execute("K|cmd+a");
    EXPECT_EQ(sim.desktop().posted(), (Events{up(0, "0x100000")}));
    EXPECT_TRUE(sim.agent().state().heldInput().keys.empty());
}

}  // namespace
}  // namespace kestrim::test
