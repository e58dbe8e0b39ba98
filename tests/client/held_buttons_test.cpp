#include <gtest/gtest.h>

#include "client/held_buttons.h"

namespace kestrim::client {
namespace {

std::vector<std::string> texts(const std::vector<CommandLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.text());
    return out;
}

// Each case: lines taken, as (origin, line); then what origin 1's release
// sends (it holds something exactly when that is not empty, but for a
// button it shares).
TEST(HeldButtons, AnOriginReleasesOnlyWhatItAloneHolds) {
    struct Case {
        const char* what;
        std::vector<std::pair<OriginId, CommandLine>> taken;
        std::vector<std::string> released;
        bool shares = false;
    };
    const std::vector<Case> cases = {
        {"its own press", {{1, CommandLine::click(Button::Left, ButtonAction::Down)}}, {"C|left|up"}},
        {"a press by A at a point",
         {{1, CommandLine::moveTo(0.5, 0.5, PointAction::Down)}, {2, CommandLine::click(Button::Right, ButtonAction::Down)}},
         {"C|left|up"}},
        {"another's press only", {{2, CommandLine::click(Button::Middle, ButtonAction::Down)}}, {}},
        {"a button both hold", {{1, CommandLine::click(Button::Left, ButtonAction::Down)},
                                {2, CommandLine::click(Button::Left, ButtonAction::Down)}}, {}, true},
        {"released by its own up", {{1, CommandLine::click(Button::Right, ButtonAction::Down)},
                                    {1, CommandLine::click(Button::Right, ButtonAction::Up)}}, {}},
        {"released by another's click", {{1, CommandLine::click(Button::Left, ButtonAction::Down)},
                                         {2, CommandLine::click(Button::Left, ButtonAction::Click)}}, {}},
        {"released by a right click at a point", {{1, CommandLine::click(Button::Right, ButtonAction::Down)},
                                                  {2, CommandLine::moveTo(0, 0, PointAction::RightClick)}}, {}},
        {"released by RELEASE_ALL", {{1, CommandLine::click(Button::Left, ButtonAction::Down)},
                                     {1, CommandLine::click(Button::Middle, ButtonAction::Down)},
                                     {0, CommandLine::releaseAll()}}, {}},
        {"moves and keys hold nothing", {{1, CommandLine::moveTo(0.1, 0.1)}, {1, CommandLine::keyChord("shift+a")},
                                         {1, CommandLine::type("x")}}, {}},
        {"every button it holds", {{1, CommandLine::click(Button::Left, ButtonAction::Down)},
                                   {1, CommandLine::click(Button::Middle, ButtonAction::Down)},
                                   {1, CommandLine::click(Button::Right, ButtonAction::Down)}},
         {"C|left|up", "C|right|up", "C|middle|up"}},
    };
    for (const auto& c : cases) {
        HeldButtons held;
        for (const auto& [origin, line] : c.taken) held.apply(origin, line);
        EXPECT_EQ(held.holds(1), !c.released.empty() || c.shares) << c.what;
        EXPECT_EQ(texts(held.releaseFor(1)), c.released) << c.what;
        EXPECT_FALSE(held.holds(1)) << c.what;
    }
}

TEST(HeldButtons, ASharedButtonGoesUpWithItsLastHolder) {
    HeldButtons held;
    held.apply(1, CommandLine::click(Button::Left, ButtonAction::Down));
    held.apply(2, CommandLine::click(Button::Left, ButtonAction::Down));
    EXPECT_TRUE(held.releaseFor(1).empty());
    EXPECT_TRUE(held.holds(2));
    EXPECT_EQ(texts(held.releaseFor(2)), std::vector<std::string>{"C|left|up"});
}

}  // namespace
}  // namespace kestrim::client
