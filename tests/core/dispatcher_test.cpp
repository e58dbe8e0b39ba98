#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/dispatcher.h"

namespace kestrim {
namespace {

// Records each handler call as one line.
class RecordingHandlers final : public CommandHandlers {
public:
    std::vector<std::string> calls;

    void keyframe(std::optional<uint16_t> number) override {
        calls.push_back(number ? "keyframe " + num(*number) : "keyframe");
    }
    void stream(std::optional<int64_t> fps, std::optional<double> quality, std::optional<double> scale) override {
        calls.push_back("stream " + opt(fps) + " " + opt(quality) + " " + opt(scale));
    }
    void moveBy(double dx, double dy) override { calls.push_back("moveBy " + num(dx) + " " + num(dy)); }
    void moveTo(double x, double y, std::optional<std::string_view> action) override {
        calls.push_back("moveTo " + num(x) + " " + num(y) + (action ? " [" + std::string(*action) + "]" : ""));
    }
    void click(std::string_view button, std::string_view action) override {
        calls.push_back("click [" + std::string(button) + "] [" + std::string(action) + "]");
    }
    void scroll(int32_t h, int32_t v) override { calls.push_back("scroll " + num(h) + " " + num(v)); }
    void type(std::string_view text) override { calls.push_back("type [" + std::string(text) + "]"); }
    void keyChord(std::string_view chord) override { calls.push_back("key [" + std::string(chord) + "]"); }
    void holdKeys(std::string_view chord) override { calls.push_back("hold [" + std::string(chord) + "]"); }
    void releaseKeys(std::string_view chord) override { calls.push_back("let go [" + std::string(chord) + "]"); }
    void clipboardSet(std::string_view text) override { calls.push_back("clipSet [" + std::string(text) + "]"); }
    void clipboardGet() override { calls.push_back("clipGet"); }
    void releaseAll() override { calls.push_back("releaseAll"); }

private:
    template <typename T>
    static std::string num(T v) {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    template <typename T>
    static std::string opt(std::optional<T> v) {
        return v ? num(*v) : "-";
    }
};

std::vector<std::string> dispatch(std::string_view line) {
    RecordingHandlers handlers;
    dispatchCommand(line, handlers);
    return handlers.calls;
}

using Calls = std::vector<std::string>;
const Calls kIgnored;

TEST(Dispatcher, Grammar) {
    const std::vector<std::pair<std::string, Calls>> cases = {
        {" \t ", kIgnored},
        {"", kIgnored},
        {"|", kIgnored},
        {"keyframe", kIgnored},
        {"Keyframe", kIgnored},
        {"KEYFRAME|anything", {"keyframe"}},
        // A number 1..65535 by the integer rules names the keyframe; anything else is a plain one.
        {"KEYFRAME|7", {"keyframe 7"}},
        {"KEYFRAME|+7|9", {"keyframe 7"}},
        {"KEYFRAME|00065535", {"keyframe 65535"}},
        {"KEYFRAME|1", {"keyframe 1"}},
        {"KEYFRAME|0", {"keyframe"}},
        {"KEYFRAME|65536", {"keyframe"}},
        {"KEYFRAME|-1", {"keyframe"}},
        {"KEYFRAME|99999999999999999999", {"keyframe"}},
        {"KEYFRAME|7.0", {"keyframe"}},
        {"KEYFRAME| 7", {"keyframe"}},
        {"KEYFRAME|0x10", {"keyframe"}},
        {"KEYFRAME|", {"keyframe"}},
        {"KEYFRAME||7", {"keyframe"}},
        {"  M|10|-5  ", {"moveBy 10 -5"}},
        {"M |10|-5", kIgnored},
        {"M|10| -5", kIgnored},
        {"M|10", kIgnored},
        {"M|10|-5|7", {"moveBy 10 -5"}},
        {"M|1e1|0x10", {"moveBy 10 16"}},
        {"M|5|", kIgnored},
        {"M|10px|0", kIgnored},
        {"M|1,5|0", kIgnored},
        {"M|10 |0", kIgnored},
        {"A|nan|0.5", {"moveTo nan 0.5"}},
        {"A|0.5|0.5|CLICK", {"moveTo 0.5 0.5 [CLICK]"}},
        {"A|0.5|0.5||x", {"moveTo 0.5 0.5 []"}},
        {"A|0.5", kIgnored},
        {"S|3000000000|0", kIgnored},
        {"S|-2147483648|0", {"scroll -2147483648 0"}},
        {"S|+7|-7", {"scroll 7 -7"}},
        {"S|1.5|0", kIgnored},
        {"S|+|0", kIgnored},
        {"STREAM|+30", {"stream 30 - -"}},
        {"STREAM|30.0", {"stream - - -"}},
        {"STREAM", {"stream - - -"}},
        {"STREAM|abc|70", {"stream - 0.7 -"}},
        {"STREAM|30|80|0.5|x", {"stream 30 0.8 0.5"}},
        {"C", {"click [left] [click]"}},
        {"C|right", {"click [right] [click]"}},
        {"C||", {"click [] []"}},
        {"T", kIgnored},
        {"T|", {"type []"}},
        {"K", kIgnored},
        {"K|", {"key []"}},
        {"K|CMD+A|extra", {"key [CMD+A]"}},
        {"K|shift|down", {"hold [shift]"}},
        {"K|shift|up|x", {"let go [shift]"}},
        {"K|shift|Down", {"key [shift]"}},
        {"K| ctrl+c ", {"key [ ctrl+c]"}},
        {"CLIP_SET", kIgnored},
        {"CLIP_GET|x", {"clipGet"}},
        {"RELEASE_ALL|now", {"releaseAll"}},
        {"M\xE2\x80\x83|1|2\xE2\x80\xA8", kIgnored},  // an em space ends field 0 inside the line
        {"\xE2\x80\x83\xC2\x85M|1|2\xE2\x80\xA9\xC2\xA0", {"moveBy 1 2"}},  // Zs, NEL, Zp, NBSP trimmed
        {"\xE2\x80\x8BM|1|2", kIgnored},  // a zero-width space is not white space
        {"\xE2\x84\xAA|a", {"key [a]"}},  // KELVIN SIGN is canonically equivalent to K
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(dispatch(line), expected) << line;
}

}  // namespace
}  // namespace kestrim
