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
// Keys that K|chord|down left standing are neither pressed nor released by
// it; their flags join the chord's.
//
// Threads (of the three): main thread only. Each takes the daemon state's
// lock for one set change at a time, never while posting.
void pressKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view chord);

// K|chord|down: the chord's modifiers down in order, then its main key, and
// all left standing (with the flags of every modifier standing), until
// K|chord|up, RELEASE_ALL or the agent's end. Keys already standing are not
// pressed again.
void holdKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view chord);
// K|chord|up: the chord's standing keys up, the main key first (with the
// standing flags), then its modifiers in reverse order, each with the flags
// of the modifiers still standing after it. Keys not standing are left alone.
void releaseKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view chord);

}  // namespace kestrim
