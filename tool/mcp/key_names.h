#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrim::tool::mcp {

// Chords in the agent's own key names, pressed in turn.
using KeyChords = std::vector<std::string>;

struct KeyNameError {
    std::string message;  // says which name, for the model to correct
};

// Reads "ctrl+shift+t", "Return", "alt+F4" or several such separated by
// spaces. Takes the agent's names (core/key_names.h) and the common aliases
// of other tools (Page_Up, Super_L, ArrowLeft, ...), in any case.
std::variant<KeyChords, KeyNameError> parseKeyChords(std::string_view keys);

// The names of other tools taken besides the agent's own (in any case), each
// with the agent's name it stands for.
const std::vector<std::pair<std::string, std::string>>& keyAliases();

}  // namespace kestrim::tool::mcp
