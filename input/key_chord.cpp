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
    for (const ModifierKey& modifier : chord.modifiers) {
        state.pressKey(modifier.code);
        postKey(desktop, modifier.code, true, chord.flags);
    }
    if (chord.mainKey) {
        state.pressKey(*chord.mainKey);
        postKey(desktop, *chord.mainKey, true, chord.flags);
        postKey(desktop, *chord.mainKey, false, chord.flags);
        state.releaseKey(*chord.mainKey);
    }
    EventFlags stillDown = chord.flags;
    for (auto modifier = chord.modifiers.rbegin(); modifier != chord.modifiers.rend(); ++modifier) {
        stillDown &= ~modifier->flag;
        postKey(desktop, modifier->code, false, stillDown);
        state.releaseKey(modifier->code);
    }
}

}  // namespace kestrim
