#include "core/key_names.h"

#include <algorithm>

namespace kestrim {
namespace {

// The macOS virtual key codes of a US keyboard; aliases share a code.
constexpr KeyName kKeyNames[] = {
    {"A", 0},          {"S", 1},         {"D", 2},         {"F", 3},          {"H", 4},
    {"G", 5},          {"Z", 6},         {"X", 7},         {"C", 8},          {"V", 9},
    {"B", 11},         {"Q", 12},        {"W", 13},        {"E", 14},         {"R", 15},
    {"Y", 16},         {"T", 17},        {"1", 18},        {"2", 19},         {"3", 20},
    {"4", 21},         {"6", 22},        {"5", 23},        {"=", 24},         {"EQUAL", 24},
    {"9", 25},         {"7", 26},        {"-", 27},        {"MINUS", 27},     {"8", 28},
    {"0", 29},         {"]", 30},        {"O", 31},        {"U", 32},         {"[", 33},
    {"I", 34},         {"P", 35},        {"RETURN", 36},   {"ENTER", 36},     {"L", 37},
    {"J", 38},         {"'", 39},        {"K", 40},        {";", 41},         {"\\", 42},
    {",", 43},         {"/", 44},        {"N", 45},        {"M", 46},         {".", 47},
    {"TAB", 48},       {"SPACE", 49},    {"`", 50},        {"BACKSPACE", 51}, {"BKSP", 51},
    {"ESC", 53},       {"ESCAPE", 53},   {"CAPS", 57},     {"CAPSLOCK", 57},  {"F5", 96},
    {"F6", 97},        {"F7", 98},       {"F3", 99},       {"F8", 100},       {"F9", 101},
    {"F11", 103},      {"F10", 109},     {"F12", 111},     {"HOME", 115},     {"PGUP", 116},
    {"PAGEUP", 116},   {"DEL", 117},     {"DELETE", 117},  {"F4", 118},       {"END", 119},
    {"F2", 120},       {"PGDN", 121},    {"PAGEDOWN", 121}, {"F1", 122},      {"LEFT", 123},
    {"RIGHT", 124},    {"DOWN", 125},    {"UP", 126},
    // Beyond the main block: the keys of an extended keyboard that every
    // desktop can press (Insert is the Mac's Help key, in the same place).
    {"INSERT", 114},   {"INS", 114},     {"MENU", 110},    {"F13", 105},      {"F14", 107},
    {"F15", 113},      {"F16", 106},     {"F17", 64},      {"F18", 79},       {"F19", 80},
    {"F20", 90},       {"KP0", 82},      {"KP1", 83},      {"KP2", 84},       {"KP3", 85},
    {"KP4", 86},       {"KP5", 87},      {"KP6", 88},      {"KP7", 89},       {"KP8", 91},
    {"KP9", 92},       {"KPDECIMAL", 65}, {"KPMULTIPLY", 67}, {"KPPLUS", 69}, {"KPDIVIDE", 75},
    {"KPENTER", 76},   {"KPMINUS", 78},  {"KPEQUAL", 81},  {"VOLUMEUP", 72},  {"VOLUMEDOWN", 73},
    {"MUTE", 74},
};

constexpr ModifierKey kCommand{55, kFlagCommand};
constexpr ModifierKey kShift{56, kFlagShift};
constexpr ModifierKey kOption{58, kFlagAlternate};
constexpr ModifierKey kControl{59, kFlagControl};

constexpr ModifierName kModifierNames[] = {
    {"CMD", kCommand},    {"COMMAND", kCommand}, {"META", kCommand}, {"SUPER", kCommand},
    {"WIN", kCommand},    {"LWIN", kCommand},    {"CTRL", kControl}, {"CONTROL", kControl},
    {"ALT", kOption},     {"OPT", kOption},      {"OPTION", kOption}, {"SHIFT", kShift},
};

// Whole chords that stand for others, compared before the chord is cut.
std::string_view resolveAliases(std::string_view text) {
    if (text == "WIN_D" || text == "WIN+D") return "F11";
    if (text == "ALT_TAB") return "CMD+TAB";
    return text;
}

}  // namespace

std::span<const KeyName> keyNames() { return kKeyNames; }

std::span<const ModifierName> modifierNames() { return kModifierNames; }

std::vector<std::string> chordPieces(std::string_view text, size_t limit) {
    const std::string_view chord = resolveAliases(text);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= chord.size() && pieces.size() < limit) {
        // "_" separates names as "+" does.
        const size_t separator = std::min(chord.find_first_of("+_", start), chord.size());
        if (separator > start) pieces.emplace_back(chord.substr(start, separator - start));
        start = separator + 1;
    }
    return pieces;
}

}  // namespace kestrim
