#include "client/command_line.h"

#include <cmath>

#include "core/arguments.h"
#include "core/base64.h"
#include "core/utf8.h"

namespace kestrim::client {
namespace {

// Shortest text that reads back as the same double, in the C locale's form.
std::string number(double v, const char* what) {
    if (!std::isfinite(v)) throw InvalidCommand(std::string(what) + " must be a finite number");
    return formatDoubleField(v);
}

std::string encodedText(std::string_view text, size_t limit, const char* command) {
    if (text.size() > limit)
        throw InvalidCommand(std::string(command) + " text is over " + std::to_string(limit) + " bytes");
    if (!isValidUtf8(text)) throw InvalidCommand(std::string(command) + " text is not valid UTF-8");
    return base64::encode(text);
}

const char* buttonName(Button b) {
    switch (b) {
    case Button::Right: return "right";
    case Button::Middle: return "middle";
    default: return "left";
    }
}

const char* actionName(ButtonAction a) {
    switch (a) {
    case ButtonAction::DoubleClick: return "dbl";
    case ButtonAction::Down: return "down";
    case ButtonAction::Up: return "up";
    default: return "click";
    }
}

const char* pointActionName(PointAction a) {
    switch (a) {
    case PointAction::RightClick: return "rclick";
    case PointAction::DoubleClick: return "dbl";
    case PointAction::Down: return "down";
    case PointAction::Up: return "up";
    default: return "click";
    }
}

}  // namespace

CommandLine CommandLine::moveBy(double dx, double dy) {
    return CommandLine("M|" + number(dx, "dx") + "|" + number(dy, "dy"));
}

CommandLine CommandLine::moveTo(double x, double y, std::optional<PointAction> action) {
    std::string line = "A|" + number(x, "x") + "|" + number(y, "y");
    if (!action) return CommandLine(std::move(line));
    line += std::string("|") + pointActionName(*action);
    const Button button = *action == PointAction::RightClick ? Button::Right : Button::Left;
    return CommandLine(std::move(line), ButtonChange{button, *action == PointAction::Down});
}

CommandLine CommandLine::click(Button button, ButtonAction action) {
    return CommandLine(std::string("C|") + buttonName(button) + "|" + actionName(action),
                       ButtonChange{button, action == ButtonAction::Down});
}

CommandLine CommandLine::scroll(int32_t horizontal, int32_t vertical) {
    return CommandLine("S|" + std::to_string(horizontal) + "|" + std::to_string(vertical));
}

CommandLine CommandLine::keyChord(std::string_view chord) {
    if (chord.find_first_of("|\r\n") != std::string_view::npos)
        throw InvalidCommand("a key chord holds no \"|\" and no line break");
    if (!isValidUtf8(chord)) throw InvalidCommand("a key chord must be valid UTF-8");
    return CommandLine("K|" + std::string(chord));
}

CommandLine CommandLine::holdKeys(std::string_view chord) { return CommandLine(keyChord(chord).text_ + "|down"); }

CommandLine CommandLine::releaseKeys(std::string_view chord) { return CommandLine(keyChord(chord).text_ + "|up"); }

CommandLine CommandLine::type(std::string_view text) { return CommandLine("T|" + encodedText(text, 65536, "T")); }

CommandLine CommandLine::clipboardSet(std::string_view text) {
    return CommandLine("CLIP_SET|" + encodedText(text, 1048576, "CLIP_SET"));
}

CommandLine CommandLine::clipboardGet() { return CommandLine("CLIP_GET"); }

CommandLine CommandLine::stream(int fps, double qualityPercent, double scale) {
    if (fps < 0 || fps > 60) throw InvalidCommand("frames per second must be 0..60");
    return CommandLine("STREAM|" + std::to_string(fps) + "|" + number(qualityPercent, "quality") + "|" +
                       number(scale, "scale"));
}

CommandLine CommandLine::keyframe() { return CommandLine("KEYFRAME"); }

// The agent would take 0 as a plain KEYFRAME, whose frame carries no number.
CommandLine CommandLine::keyframe(uint16_t answerNumber) {
    if (answerNumber == 0) throw InvalidCommand("a keyframe's number must be 1..65535");
    return CommandLine("KEYFRAME|" + std::to_string(answerNumber));
}

CommandLine CommandLine::releaseAll() {
    CommandLine line("RELEASE_ALL");
    line.releasesEverything_ = true;
    return line;
}

}  // namespace kestrim::client
