#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::client {

// The agent's key and modifier names (core/key_names.h) in lower case, as
// people write them: modifiers first, then keys, aliases of one key side by
// side.
const std::vector<std::string>& keyNameList();

// The agent would press a chord other than the one meant. It skips names it
// does not know, presses only the last of two keys, and reads only the first
// names of a long chord, all without a word; this says which piece it is and,
// for an unknown name, the known names nearest to it.
struct ChordMistake {
    std::string message;
    bool unknownName = false;  // a piece names no key or modifier
};

// Nothing when the agent presses the chord as written: every name known (in
// any letter case, around "+" or "_"), at most one key besides the modifiers,
// no more names than it reads. Names are compared in ASCII: a piece with any
// other character counts as unknown.
std::optional<ChordMistake> findChordMistake(std::string_view chord);

}  // namespace kestrim::client
