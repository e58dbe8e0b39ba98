#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/key_names.h"

namespace kestrim {

// The two key vocabularies of the command language (core/key_names.h), as
// maps: key names to virtual key codes, and modifier names to the key code of
// the left-hand modifier key and its flag bit. Lookups compare whole strings
// exactly: no case folding, no trimming (the chord parser upper-cases before
// asking).
//
// Threads: built once at startup, read-only afterwards; any thread may read.
class KeyTables {
public:
    KeyTables();

    std::optional<KeyCode> keyCode(std::string_view name) const;
    std::optional<ModifierKey> modifier(std::string_view name) const;
    // The flag of the modifier key with this code; nothing for other keys.
    std::optional<EventFlags> modifierFlag(KeyCode code) const;

    size_t keyNameCount() const { return keys_.size(); }
    size_t modifierNameCount() const { return modifiers_.size(); }

private:
    std::unordered_map<std::string, KeyCode> keys_;
    std::unordered_map<std::string, ModifierKey> modifiers_;
};

}  // namespace kestrim
