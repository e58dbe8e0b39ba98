#include "input/key_chord.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace kestrim {
namespace {

void postKey(Desktop& desktop, KeyCode code, bool down, std::optional<EventFlags> flags) {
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
            if (std::find(parsed.modifiers.begin(), parsed.modifiers.end(), modifier->code) ==
                parsed.modifiers.end())
                parsed.modifiers.push_back(modifier->code);
        } else if (const auto code = keys.keyCode(piece)) {
            parsed.mainKey = code;
        }
    }
    return parsed;
}

void pressKeyChord(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view text) {
    const KeyChord chord = parseKeyChord(keys, text);
    for (KeyCode code : chord.modifiers) {
        state.pressKey(code);
        postKey(desktop, code, true, chord.flags);
    }
    if (chord.mainKey) {
        state.pressKey(*chord.mainKey);
        postKey(desktop, *chord.mainKey, true, chord.flags);
        postKey(desktop, *chord.mainKey, false, chord.flags);
        state.releaseKey(*chord.mainKey);
    }
    for (auto code = chord.modifiers.rbegin(); code != chord.modifiers.rend(); ++code) {
        postKey(desktop, *code, false, std::nullopt);
        state.releaseKey(*code);
    }
}

}  // namespace kestrim
