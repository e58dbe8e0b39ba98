#include "input/text_typing.h"

#include <string>

#include "core/base64.h"
#include "core/limits.h"
#include "core/unicode_text.h"
#include "input/key_chord.h"

namespace kestrim {
namespace {

// The key code text events carry.
constexpr KeyCode kTextKeyCode = 0;

// Its key is held between the two events, like a chord's, so that a way out
// in between lifts it.
void postTextChunk(DaemonState& state, Desktop& desktop, std::u16string& chunk) {
    if (chunk.empty()) return;
    auto down = desktop.createKeyboardEvent(kTextKeyCode, true);
    auto up = desktop.createKeyboardEvent(kTextKeyCode, false);
    if (down && up) {
        down->unicodeText = chunk;
        up->unicodeText = chunk;
        // No modifier: a chord's Command, still set on the system's state,
        // would make the text a shortcut.
        down->flags = 0;
        up->flags = 0;
        state.pressKey(kTextKeyCode);
        desktop.post(*down);
        desktop.post(*up);
        state.releaseKey(kTextKeyCode);
    }
    chunk.clear();
}

// The chord pressed for a control character, or null for text.
const char* keyForControl(char16_t unit) {
    switch (unit) {
    case u'\b': return "BACKSPACE";
    case u'\t': return "TAB";
    case u'\n':
    case u'\r': return "ENTER";
    default: return nullptr;
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void typeBase64Text(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view payload) {
    if (payload.size() > maxEncodedBytes(kMaxTypeBytes)) return;
    const auto text = base64::decode(payload);
    if (!text || text->size() > kMaxTypeBytes || !unicode::isValidUtf8(*text)) return;
    typeText(keys, state, desktop, *text);
}

void typeText(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view utf8) {
    const std::u16string units = unicode::toUtf16(utf8);
    std::u16string chunk;
    chunk.reserve(kMaxTextChunkUnits);
    for (size_t i = 0; i < units.size();) {
        if (const char* key = keyForControl(units[i])) {
            postTextChunk(state, desktop, chunk);
            pressKeyChord(keys, state, desktop, key);
            ++i;
            continue;
        }
        const size_t length = isHighSurrogate(units[i]) && i + 1 < units.size() ? 2 : 1;
        if (chunk.size() + length > kMaxTextChunkUnits) postTextChunk(state, desktop, chunk);
        chunk.append(units, i, length);
        i += length;
    }
    postTextChunk(state, desktop, chunk);
}

}  // namespace kestrim
