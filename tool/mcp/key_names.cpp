#include "tool/mcp/key_names.h"

#include <cctype>
#include <map>

#include "client/nearest_names.h"
#include "client/words.h"
#include "core/key_names.h"

namespace kestrim::tool::mcp {

const std::vector<std::pair<std::string, std::string>>& keyAliases() {
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"super_l", "CMD"},       {"super_r", "CMD"},     {"meta_l", "CMD"},         {"meta_r", "CMD"},
        {"windows", "CMD"},       {"os", "CMD"},          {"control_l", "CTRL"},     {"control_r", "CTRL"},
        {"ctrl_l", "CTRL"},       {"ctrl_r", "CTRL"},     {"alt_l", "ALT"},          {"alt_r", "ALT"},
        {"shift_l", "SHIFT"},     {"shift_r", "SHIFT"},   {"caps_lock", "CAPSLOCK"}, {"page_up", "PGUP"},
        {"prior", "PGUP"},        {"page_down", "PGDN"},  {"next", "PGDN"},          {"arrowleft", "LEFT"},
        {"arrowright", "RIGHT"},  {"arrowup", "UP"},      {"arrowdown", "DOWN"},     {"contextmenu", "MENU"},
        {"kp_0", "KP0"},          {"kp_1", "KP1"},        {"kp_2", "KP2"},           {"kp_3", "KP3"},
        {"kp_4", "KP4"},          {"kp_5", "KP5"},        {"kp_6", "KP6"},           {"kp_7", "KP7"},
        {"kp_8", "KP8"},          {"kp_9", "KP9"},        {"kp_decimal", "KPDECIMAL"}, {"kp_multiply", "KPMULTIPLY"},
        {"kp_add", "KPPLUS"},     {"kp_subtract", "KPMINUS"}, {"kp_divide", "KPDIVIDE"}, {"kp_enter", "KPENTER"},
        {"kp_equal", "KPEQUAL"},  {"xf86audioraisevolume", "VOLUMEUP"}, {"xf86audiolowervolume", "VOLUMEDOWN"},
        {"xf86audiomute", "MUTE"}, {"audiovolumeup", "VOLUMEUP"}, {"audiovolumedown", "VOLUMEDOWN"},
        {"audiovolumemute", "MUTE"},
    };
    return aliases;
}

namespace {

// Lower-case name to the agent's name: every name of the agent's own, and
// the aliases other tools use for them.
const std::map<std::string, std::string, std::less<>>& namedKeys() {
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> t;
        for (const auto& m : modifierNames()) t[client::asciiLowerCase(m.name)] = m.name;
        for (const auto& k : keyNames()) t[client::asciiLowerCase(k.name)] = k.name;
        for (const auto& [alias, agentName] : keyAliases()) t.emplace(alias, agentName);
        return t;
    }();
    return table;
}

std::variant<std::string, KeyNameError> chordFor(std::string_view chord) {
    std::string out;
    size_t names = 0;
    size_t start = 0;
    for (;;) {
        const size_t plus = chord.find('+', start);
        const std::string_view name = chord.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (name.empty()) return KeyNameError{client::quoted(chord) + " has an empty key name"};
        const auto found = namedKeys().find(client::asciiLowerCase(name));
        if (found == namedKeys().end()) {
            std::vector<std::string> known;
            for (const auto& entry : namedKeys()) known.push_back(entry.first);
            const auto nearest = client::nearestNames(name, known);
            std::string message = "unknown key name " + client::quoted(name);
            message += nearest.empty() ? " (use names such as ctrl, shift, alt, cmd, a, 1, Return, Tab, Escape, "
                                         "BackSpace, Delete, Home, End, PageUp, PageDown, Left, Up, F1..F20, KP0..KP9)"
                                       : " (did you mean " + client::listOfAlternatives(nearest) + "?)";
            return KeyNameError{message};
        }
        if (++names > kMaxChordTokens)
            return KeyNameError{client::quoted(chord) + " has more than " + std::to_string(kMaxChordTokens) + " keys"};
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
