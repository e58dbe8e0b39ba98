#include "tool/mcp/key_names.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace kestrim::tool::mcp {
namespace {

// The agent reads at most this many names of a chord.
constexpr size_t kMaxNamesPerChord = 6;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Lower-case name to the agent's name.
const std::map<std::string, std::string, std::less<>>& namedKeys() {
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> t;
        const auto add = [&t](std::string agentName, std::initializer_list<const char*> aliases) {
            for (const char* alias : aliases) t[alias] = agentName;
        };
        add("CMD", {"cmd", "command", "meta", "super", "win", "lwin", "super_l", "super_r", "meta_l", "meta_r",
                    "windows", "os"});
        add("CTRL", {"ctrl", "control", "control_l", "control_r", "ctrl_l", "ctrl_r"});
        add("ALT", {"alt", "opt", "option", "alt_l", "alt_r"});
        add("SHIFT", {"shift", "shift_l", "shift_r"});
        add("RETURN", {"return", "enter", "kp_enter"});
        add("TAB", {"tab"});
        add("SPACE", {"space"});
        add("BACKSPACE", {"backspace", "bksp"});
        add("ESC", {"esc", "escape"});
        add("CAPSLOCK", {"caps", "capslock", "caps_lock"});
        add("HOME", {"home"});
        add("END", {"end"});
        add("PGUP", {"pgup", "pageup", "page_up", "prior"});
        add("PGDN", {"pgdn", "pagedown", "page_down", "next"});
        add("DELETE", {"del", "delete"});
        add("LEFT", {"left", "arrowleft"});
        add("RIGHT", {"right", "arrowright"});
        add("UP", {"up", "arrowup"});
        add("DOWN", {"down", "arrowdown"});
        add("EQUAL", {"equal", "="});
        add("MINUS", {"minus", "-"});
        for (int f = 1; f <= 12; ++f) {
            const std::string number = std::to_string(f);
            t["f" + number] = "F" + number;
        }
        for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789[];',./`\\"))
            t[std::string(1, c)] = std::string(1, c);
        return t;
    }();
    return table;
}

// The text in double quotes, as messages show a name the caller gave.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

std::variant<std::string, KeyNameError> chordFor(std::string_view chord) {
    std::string out;
    size_t names = 0;
    size_t start = 0;
    for (;;) {
        const size_t plus = chord.find('+', start);
        const std::string_view name = chord.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (name.empty()) return KeyNameError{quoted(chord) + " has an empty key name"};
        const auto found = namedKeys().find(lowerCase(name));
        if (found == namedKeys().end()) {
            std::string message = "unknown key name ";
            message += quoted(name);
            message += " (use names such as ctrl, shift, alt, cmd, a, 1, Return, Tab, Escape, "
                       "BackSpace, Delete, Home, End, PageUp, PageDown, Left, Up, F1..F12)";
            return KeyNameError{message};
        }
        if (++names > kMaxNamesPerChord)
            return KeyNameError{quoted(chord) + " has more than 6 keys"};
        if (!out.empty()) out += '+';
        out += found->second;
        if (plus == std::string_view::npos) return out;
        start = plus + 1;
    }
}

}  // namespace

std::variant<KeyChords, KeyNameError> parseKeyChords(std::string_view keys) {
    KeyChords chords;
    size_t at = 0;
    while (at < keys.size()) {
        if (std::isspace(static_cast<unsigned char>(keys[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < keys.size() && !std::isspace(static_cast<unsigned char>(keys[end]))) ++end;
        auto chord = chordFor(keys.substr(at, end - at));
        if (auto* error = std::get_if<KeyNameError>(&chord)) return *error;
        chords.push_back(std::get<std::string>(chord));
        at = end;
    }
    if (chords.empty()) return KeyNameError{"keys is empty: give a chord such as \"ctrl+c\" or \"Return\""};
    return chords;
}

}  // namespace kestrim::tool::mcp
