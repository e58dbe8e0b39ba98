#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrim::client {

enum class Button { Left, Right, Middle };
enum class ButtonAction { Click, DoubleClick, Down, Up };
// What A does at the point it moves to.
enum class PointAction { Click, RightClick, DoubleClick, Down, Up };

// The agent would ignore the command silently; the client refuses to build it.
class InvalidCommand : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// What a command does to the mouse buttons the agent holds: a "down" leaves
// the button held; an "up", a click or a double click leaves it released,
// whoever had pressed it.
struct ButtonChange {
    Button button;
    bool held;
};

// One command line for the agent, without its line feed. The named
// constructors can only build lines the agent accepts: each checks its
// arguments and throws InvalidCommand where the agent would drop the line.
// Each also says what the line does to held input, for a parent that keeps
// account of who holds what.
class CommandLine {
public:
    // Relative move in points; each step is finite (the agent clamps it to ±32768).
    static CommandLine moveBy(double dx, double dy);
    // Absolute move to fractions 0..1 of the main display, then an optional action there.
    static CommandLine moveTo(double x, double y, std::optional<PointAction> action = std::nullopt);
    static CommandLine click(Button button = Button::Left, ButtonAction action = ButtonAction::Click);
    // Pixels; positive scrolls up and left. The agent clamps each to ±2000.
    static CommandLine scroll(int32_t horizontal, int32_t vertical);
    // A chord such as "cmd+shift+4"; no "|" or line break.
    static CommandLine keyChord(std::string_view chord);
    // The keys of a chord pressed and left down, until releaseKeys with the
    // same chord, RELEASE_ALL or the agent's end.
    static CommandLine holdKeys(std::string_view chord);
    // The keys of a chord released, the main key first.
    static CommandLine releaseKeys(std::string_view chord);
    // UTF-8 text of at most 65,536 bytes, Base64-encoded for the caller.
    static CommandLine type(std::string_view text);
    // UTF-8 text of at most 1,048,576 bytes, Base64-encoded for the caller.
    static CommandLine clipboardSet(std::string_view text);
    static CommandLine clipboardGet();
    // Frames per second 0..60 (0 stops), JPEG quality in percent, scale 0.4..1.0 of the display.
    static CommandLine stream(int fps, double qualityPercent, double scale);
    static CommandLine keyframe();
    // A keyframe that names itself: the first frame taken after the agent
    // read it carries `answerNumber` (VideoFrame::answerNumber), 1..65535.
    static CommandLine keyframe(uint16_t answerNumber);
    static CommandLine releaseAll();

    const std::string& text() const { return text_; }
    // The button this line presses or lets go of, if any.
    const std::optional<ButtonChange>& buttonChange() const { return buttonChange_; }
    // RELEASE_ALL: every held button and key goes up.
    bool releasesEverything() const { return releasesEverything_; }
    // T: the agent types the text before it reads another line.
    bool types() const { return text_.starts_with("T|"); }

private:
    explicit CommandLine(std::string text, std::optional<ButtonChange> change = std::nullopt)
        : text_(std::move(text)), buttonChange_(change) {}
    std::string text_;
    std::optional<ButtonChange> buttonChange_;
    bool releasesEverything_ = false;
};

}  // namespace kestrim::client
