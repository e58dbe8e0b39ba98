#include <gtest/gtest.h>

#include <cmath>

#include "client/command_line.h"

namespace kestrim::client {
namespace {

TEST(CommandLine, BuildsTheLinesTheAgentAccepts) {
    const std::vector<std::pair<CommandLine, std::string>> cases = {
        {CommandLine::moveBy(10, -5.5), "M|10|-5.5"},
        {CommandLine::moveBy(0.1, 1e300), "M|0.1|1e+300"},
        {CommandLine::moveTo(0.25, 1, PointAction::RightClick), "A|0.25|1|rclick"},
        {CommandLine::moveTo(0.5, 0.5), "A|0.5|0.5"},
        {CommandLine::click(), "C|left|click"},
        {CommandLine::click(Button::Middle, ButtonAction::DoubleClick), "C|middle|dbl"},
        {CommandLine::scroll(-2147483647 - 1, 7), "S|-2147483648|7"},
        {CommandLine::keyChord("cmd+shift+4"), "K|cmd+shift+4"},
        {CommandLine::type("a|b\n"), "T|YXxiCg=="},
        {CommandLine::clipboardSet(""), "CLIP_SET|"},
        {CommandLine::clipboardGet(), "CLIP_GET"},
        {CommandLine::stream(30, 80, 0.5), "STREAM|30|80|0.5"},
        {CommandLine::keyframe(), "KEYFRAME"},
        {CommandLine::keyframe(1), "KEYFRAME|1"},
        {CommandLine::keyframe(65535), "KEYFRAME|65535"},
        {CommandLine::releaseAll(), "RELEASE_ALL"},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(command.text(), expected);
}

TEST(CommandLine, RefusesWhatTheAgentWouldIgnore) {
    EXPECT_THROW(CommandLine::moveBy(NAN, 0), InvalidCommand);
    EXPECT_THROW(CommandLine::moveTo(0, INFINITY), InvalidCommand);
    EXPECT_THROW(CommandLine::keyChord("cmd|a"), InvalidCommand);
    EXPECT_THROW(CommandLine::keyChord("cmd\na"), InvalidCommand);
    EXPECT_THROW(CommandLine::type("\xFF"), InvalidCommand);
    EXPECT_THROW(CommandLine::type(std::string(65537, 'a')), InvalidCommand);
    EXPECT_NO_THROW(CommandLine::type(std::string(65536, 'a')));
    EXPECT_THROW(CommandLine::clipboardSet(std::string(1048577, 'a')), InvalidCommand);
    EXPECT_THROW(CommandLine::stream(61, 80, 1), InvalidCommand);
    EXPECT_THROW(CommandLine::stream(30, NAN, 1), InvalidCommand);
    EXPECT_THROW(CommandLine::keyframe(0), InvalidCommand);
}

}  // namespace
}  // namespace kestrim::client
