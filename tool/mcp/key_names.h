#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrim::tool::mcp {

// Chords in the agent's own key names, pressed in turn.
using KeyChords = std::vector<std::string>;

struct KeyNameError {
    std::string message;  // says which name, for the model to correct
};

// Reads "ctrl+shift+t", "Return", "alt+F4" or several such separated by
// spaces. Takes the agent's names and the common aliases of other tools
// (enter, esc, super, Page_Up, BackSpace, ArrowLeft, ...), in any case.
std::variant<KeyChords, KeyNameError> parseKeyChords(std::string_view keys);

}  // namespace kestrim::tool::mcp
