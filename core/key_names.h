#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_codes.h"

namespace kestrim {

// A modifier: the key code of its left-hand key and its flag bit.
struct ModifierKey {
    KeyCode code;
    EventFlags flag;
    bool operator==(const ModifierKey&) const = default;
};

struct KeyName {
    std::string_view name;
    KeyCode code;
};

struct ModifierName {
    std::string_view name;
    ModifierKey key;
};

// The key and modifier names of the command language: the one list that the
// agent presses keys by and that the client library and the tools check
// chords against, so a name added here is known to all of them (each desktop
// still maps a new code onto its own key). Every name is one printable ASCII
// character or an upper-case ASCII word; no name is in both lists, and names
// that share a code are aliases of one key.
std::span<const KeyName> keyNames();
std::span<const ModifierName> modifierNames();

// Only the first pieces of a chord are read; the rest are ignored.
inline constexpr size_t kMaxChordTokens = 6;

// A chord's text, already trimmed and upper-cased, cut into the names it
// holds, as the agent reads it: the whole-chord aliases resolved, "_" taken
// as "+", empty pieces dropped, at most `limit` pieces kept. Pieces are not
// trimmed.
std::vector<std::string> chordPieces(std::string_view text, size_t limit = kMaxChordTokens);

}  // namespace kestrim
