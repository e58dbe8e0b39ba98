// Key chords of any bytes: the parsed chord names only modifier keys among
// its modifiers, each once, with exactly their flags; pressing it posts every
// key-down with its key-up, modifiers released in reverse order, each release
// with the flags of the modifiers still down, and leaves no modifier in the
// held set.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/daemon_state.h"
#include "core/utf8.h"
#include "input/key_chord.h"
#include "platform/sim/sim_desktop.h"

namespace {

kestrim::EventFlags flagOf(kestrim::KeyCode code) {
    switch (code) {
    case 55: return kestrim::kFlagCommand;
    case 56: return kestrim::kFlagShift;
    case 58: return kestrim::kFlagAlternate;
    case 59: return kestrim::kFlagControl;
    default: __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view chord(reinterpret_cast<const char*>(data), size);
    if (!kestrim::isValidUtf8(chord)) return 0;  // the reader never hands on anything else
    static const kestrim::KeyTables keys;

    const kestrim::KeyChord parsed = kestrim::parseKeyChord(keys, chord);
    kestrim::EventFlags flags = 0;
    for (const kestrim::ModifierKey& modifier : parsed.modifiers) {
        if (modifier.flag != flagOf(modifier.code)) __builtin_trap();
        flags |= modifier.flag;
        if (std::count(parsed.modifiers.begin(), parsed.modifiers.end(), modifier) != 1) __builtin_trap();
    }
    if (flags != parsed.flags) __builtin_trap();

    kestrim::DaemonState state;
    kestrim::SimDesktop desktop;
    kestrim::pressKeyChord(keys, state, desktop, chord);
    const auto posted = desktop.posted();
    const size_t expected = 2 * parsed.modifiers.size() + (parsed.mainKey ? 2 : 0);
    if (posted.size() != expected) __builtin_trap();
    kestrim::EventFlags stillDown = 0;
    for (size_t i = 0; i < parsed.modifiers.size(); ++i) {
        const std::string code = "key " + std::to_string(parsed.modifiers[i].code);
        if (posted[i].rfind(code + " down", 0) != 0) __builtin_trap();
        char release[64];
        std::snprintf(release, sizeof release, "%s up flags=0x%llX", code.c_str(),
                      static_cast<unsigned long long>(stillDown));
        if (posted[posted.size() - 1 - i] != release) __builtin_trap();
        stillDown |= parsed.modifiers[i].flag;
    }
    const auto held = state.takeHeldInput();
    if (!held.buttons.empty() || !held.keys.empty()) __builtin_trap();
    return 0;
}
