#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/daemon_state.h"
#include "input/key_tables.h"
#include "platform/desktop.h"

namespace kestrim {

// A chord as it will be pressed.
struct KeyChord {
    std::vector<ModifierKey> modifiers;  // distinct keys, in the order they first occur
    EventFlags flags = 0;                // every modifier's flag, pressed or not yet
    std::optional<KeyCode> mainKey;  // the last key name wins
};

// Trims, upper-cases (full Unicode mapping, whatever the process locale),
// cuts the chord into its names (chordPieces) and looks them up. Unknown
// pieces are dropped.
KeyChord parseKeyChord(const KeyTables& keys, std::string_view chord);

// Presses one chord: modifiers down in order, the main key down and up, the
// modifiers up in reverse order, back to back. Every event sets its flags,
// so that none carries the system's own modifier state: the downs and the
// main key's up carry the chord's flags, each modifier's up those of the
// modifiers still down after it. Each key, modifier or main, is
// in the held set from just before its key-down until just after its key-up,
// so a release running on another thread sees every key that may be down. An event
// that cannot be created is skipped; the bookkeeping still happens.
//
// Threads: main thread only. Takes the daemon state's lock for one set change
// at a time, never while posting.
void pressKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view chord);

}  // namespace kestrim
