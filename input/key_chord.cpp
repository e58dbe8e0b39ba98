#include "input/key_chord.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace kestrim {
namespace {

void postKey(Desktop& desktop, KeyCode code, bool down, EventFlags flags) {
    auto event = desktop.createKeyboardEvent(code, down);
    if (!event) return;
    event->flags = flags;
    desktop.post(*event);
}

}  // namespace

KeyChord parseKeyChord(const KeyTables& keys, std::string_view chord) {
    KeyChord parsed;
    const std::string text = unicode::toUpper(unicode::trimWhitespaceAndNewlines(chord));
    for (const std::string& piece : chordPieces(text)) {
        if (const auto modifier = keys.modifier(piece)) {
            parsed.flags |= modifier->flag;
            if (std::find(parsed.modifiers.begin(), parsed.modifiers.end(), *modifier) == parsed.modifiers.end())
                parsed.modifiers.push_back(*modifier);
        } else if (const auto code = keys.keyCode(piece)) {
            parsed.mainKey = code;
        }
    }
    return parsed;
}

void pressKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view text) {
    const KeyChord chord = parseKeyChord(keys, text);
    // Keys left standing stay down: pressing them again would let them go.
    const EventFlags flags = chord.flags | state.standingKeyFlags();
    for (const ModifierKey& modifier : chord.modifiers) {
        if (state.keyStanding(modifier.code)) continue;
        state.pressKey(modifier.code);
        postKey(desktop, modifier.code, true, flags);
    }
    if (chord.mainKey && !state.keyStanding(*chord.mainKey)) {
        state.pressKey(*chord.mainKey);
        postKey(desktop, *chord.mainKey, true, flags);
        postKey(desktop, *chord.mainKey, false, flags);
        state.releaseKey(*chord.mainKey);
    }
    EventFlags stillDown = flags;
    for (auto modifier = chord.modifiers.rbegin(); modifier != chord.modifiers.rend(); ++modifier) {
        if (state.keyStanding(modifier->code)) continue;
        stillDown &= ~modifier->flag;
        postKey(desktop, modifier->code, false, stillDown);
        state.releaseKey(modifier->code);
    }
}

void holdKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view text) {
    const KeyChord chord = parseKeyChord(keys, text);
    const EventFlags flags = chord.flags | state.standingKeyFlags();
    for (const ModifierKey& modifier : chord.modifiers) {
        if (state.keyStanding(modifier.code)) continue;
        state.standKey(modifier.code, modifier.flag);
        postKey(desktop, modifier.code, true, flags);
    }
    if (chord.mainKey && !state.keyStanding(*chord.mainKey)) {
        state.standKey(*chord.mainKey, 0);
        postKey(desktop, *chord.mainKey, true, flags);
    }
}

void releaseKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view text) {
    const KeyChord chord = parseKeyChord(keys, text);
    if (chord.mainKey && state.keyStanding(*chord.mainKey)) {
        postKey(desktop, *chord.mainKey, false, state.standingKeyFlags());
        state.releaseKey(*chord.mainKey);
    }
    // Each modifier's up carries the flags of those still standing, never its own.
    for (auto modifier = chord.modifiers.rbegin(); modifier != chord.modifiers.rend(); ++modifier) {
        if (!state.keyStanding(modifier->code)) continue;
        state.releaseKey(modifier->code);
        postKey(desktop, modifier->code, false, state.standingKeyFlags());
    }
}

}  // namespace kestrim
