#include "platform/x11/keyboard_map.h"

#include <X11/keysym.h>

#include <algorithm>

namespace kestrim::x11 {
namespace {

constexpr unsigned kMapParts = XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask;

KeySym symAt(XkbDescPtr desc, unsigned keycode, unsigned level, unsigned group) {
    if (group >= XkbKeyNumGroups(desc, keycode) || level >= XkbKeyGroupWidth(desc, keycode, group)) return NoSymbol;
    return XkbKeySymEntry(desc, keycode, level, group);
}

bool carriesNoSymbol(XkbDescPtr desc, unsigned keycode) {
    const int count = XkbKeyNumSyms(desc, keycode);
    const KeySym* syms = XkbKeySymsPtr(desc, keycode);
    return std::all_of(syms, syms + count, [](KeySym s) { return s == NoSymbol; });
}

}  // namespace

KeyboardMap::KeyboardMap(Display* display, Clock& clock) : display_(display), clock_(clock) {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!display_ || !XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor)) return;
    // Once XKB is in use on a connection, keymap changes come as XKB events.
    const unsigned events = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display_, XkbUseCoreKbd, events, events);
    load();
}

KeyboardMap::~KeyboardMap() {
    if (!desc_) return;
    for (uint8_t keycode : spares_.keycodes()) {
        if (spares_.keysymsOf(keycode) == std::pair<KeySym, KeySym>{NoSymbol, NoSymbol}) continue;
        spares_.unbindKeycode(keycode);
        writeKeycode(keycode);
    }
    XSync(display_, False);
    XkbFreeKeyboard(desc_, 0, True);
}

void KeyboardMap::load() {
    if (desc_) XkbFreeKeyboard(desc_, 0, True);
    desc_ = XkbGetMap(display_, kMapParts, XkbUseCoreKbd);
    keycodesByKeysym_.clear();
    shiftKeycode_.reset();
    if (!desc_) return;

    std::vector<uint8_t> spare = emptyKeycodes();
    for (uint8_t keycode : spares_.keycodes())
        if (stillOurs(keycode) && std::find(spare.begin(), spare.end(), keycode) == spare.end())
            spare.push_back(keycode);
    std::sort(spare.begin(), spare.end());
    spares_ = spares_.rebuiltFor(spare);

    for (unsigned k = desc_->min_key_code; k <= desc_->max_key_code; ++k) {
        if (std::binary_search(spare.begin(), spare.end(), k)) continue;
        for (unsigned group = 0; group < XkbKeyNumGroups(desc_, k); ++group) {
            for (unsigned level = 0; level < XkbKeyGroupWidth(desc_, k, group); ++level) {
                const KeySym sym = symAt(desc_, k, level, group);
                if (sym == NoSymbol) continue;
                auto& keycodes = keycodesByKeysym_[sym];
                if (std::find(keycodes.begin(), keycodes.end(), k) == keycodes.end()) keycodes.push_back(k);
            }
        }
        // The Shift a typed character needs: a key that sets the Shift modifier,
        // Shift_L where there is a choice.
        if ((desc_->map->modmap[k] & ShiftMask) && (!shiftKeycode_ || symAt(desc_, k, 0, 0) == XK_Shift_L))
            shiftKeycode_ = static_cast<::KeyCode>(k);
    }
}

std::vector<uint8_t> KeyboardMap::emptyKeycodes() const {
    std::vector<uint8_t> empty;
    for (unsigned k = desc_->min_key_code; k <= desc_->max_key_code; ++k)
        if (carriesNoSymbol(desc_, k) && desc_->map->modmap[k] == 0) empty.push_back(static_cast<uint8_t>(k));
    return empty;
}

// A spare keycode stays the agent's while it carries what the agent bound to it.
bool KeyboardMap::stillOurs(uint8_t keycode) const {
    const auto [plain, shifted] = spares_.keysymsOf(keycode);
    return (plain == NoSymbol || symAt(desc_, keycode, 0, 0) == plain) &&
           (shifted == NoSymbol || symAt(desc_, keycode, 1, 0) == shifted) && desc_->map->modmap[keycode] == 0;
}

KeySym KeyboardMap::translate(::KeyCode keycode, unsigned state) const {
    unsigned consumed = 0;
    KeySym sym = NoSymbol;
    XkbTranslateKeyCode(desc_, keycode, state, &consumed, &sym);
    return sym;
}

std::optional<KeyToPress> KeyboardMap::typingKey(::KeyCode keycode, KeySym keysym, unsigned state) const {
    if (translate(keycode, state) == keysym) return KeyToPress{keycode, false, std::nullopt};
    if (shiftKeycode_ && !(state & ShiftMask) && translate(keycode, state | ShiftMask) == keysym)
        return KeyToPress{keycode, true, std::nullopt};
    return std::nullopt;
}

unsigned KeyboardMap::currentState() {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return 0;
    return XkbBuildCoreState(state.mods, state.group);
}

KeyboardMap::Lookup KeyboardMap::keyFor(KeySym keysym) {
    if (!desc_) return std::monostate{};
    if (const auto it = keycodesByKeysym_.find(keysym); it != keycodesByKeysym_.end()) {
        for (::KeyCode k : it->second)
            if (symAt(desc_, k, 0, 0) == keysym) return KeyToPress{k, false, std::nullopt};
    }
    if (const auto slot = spares_.find(keysym, true)) return KeyToPress{slot->keycode, false, slot};
    const auto bound = bindSpare(keysym, true);
    if (const auto* slot = std::get_if<SpareSlot>(&bound); slot && symAt(desc_, slot->keycode, 0, 0) == keysym)
        return KeyToPress{slot->keycode, false, *slot};
    if (const auto* wait = std::get_if<Wait>(&bound)) return *wait;
    return std::monostate{};
}

KeyboardMap::Lookup KeyboardMap::textKeyFor(KeySym keysym, unsigned state) {
    if (!desc_) return std::monostate{};
    if (const auto it = keycodesByKeysym_.find(keysym); it != keycodesByKeysym_.end()) {
        for (::KeyCode k : it->second)
            if (auto key = typingKey(k, keysym, state)) return *key;
    }
    auto slot = spares_.find(keysym, false);
    if (!slot) {
        const auto bound = bindSpare(keysym, false);
        if (const auto* wait = std::get_if<Wait>(&bound)) return *wait;
        if (std::holds_alternative<std::monostate>(bound)) return std::monostate{};
        slot = std::get<SpareSlot>(bound);
    }
    auto key = typingKey(slot->keycode, keysym, state);
    if (!key) return std::monostate{};
    key->spare = SpareSlot{slot->keycode, static_cast<uint8_t>(key->withShift ? 1 : 0)};
    return *key;
}

std::variant<SpareSlot, KeyboardMap::Wait, std::monostate> KeyboardMap::bindSpare(KeySym keysym,
                                                                                 bool plainLevelOnly) {
    for (;;) {
        const auto decision = spares_.slotToBind(clock_.now(), plainLevelOnly);
        switch (decision.kind) {
        case SpareKeyCache::Decision::SyncFirst:
            sync();
            continue;
        case SpareKeyCache::Decision::WaitUntil:
            return Wait{decision.until};
        case SpareKeyCache::Decision::Exhausted:
            return std::monostate{};
        case SpareKeyCache::Decision::Bind:
            spares_.bind(decision.slot, keysym);
            writeKeycode(decision.slot.keycode);
            return decision.slot;
        }
    }
}

// Writes the keycode's two bound keysyms to the server, then takes back what
// the server made of them: it picks the key type from the symbols, and a
// lone letter becomes its lower case plain and its upper case shifted, so a
// keysym may end up on the other level.
void KeyboardMap::writeKeycode(uint8_t keycode) {
    const auto [plain, shifted] = spares_.keysymsOf(keycode);
    KeySym syms[2] = {plain, shifted};
    XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = keycode;
    changes.num_key_syms = 1;
    XkbGetMapChanges(display_, desc_, &changes);
    for (uint8_t level : {0, 1}) spares_.bind(SpareSlot{keycode, level}, symAt(desc_, keycode, level, 0));
}

void KeyboardMap::sync() {
    XSync(display_, False);
    spares_.synced(clock_.now());
}

void KeyboardMap::syncIfUsed() {
    if (spares_.needsSync()) sync();
}

void KeyboardMap::used(const KeyToPress& key) {
    if (key.spare) spares_.used(*key.spare, clock_.now());
}

void KeyboardMap::hold(const KeyToPress& key) {
    if (key.spare) spares_.hold(*key.spare);
}

void KeyboardMap::letGo(const KeyToPress& key) {
    if (key.spare) spares_.letGo(*key.spare);
}

// The agent's own changes touch the symbols of one spare keycode at a time;
// anything else is someone else's.
void KeyboardMap::noticeEvent(const XEvent& event) {
    if (!desc_) return;
    const auto& spare = spares_.keycodes();
    const auto oneSpare = [&](unsigned first, unsigned count) {
        return count == 1 && std::find(spare.begin(), spare.end(), first) != spare.end();
    };
    if (event.type == MappingNotify) {
        const XMappingEvent& m = event.xmapping;
        const bool ours = m.request == MappingKeyboard && oneSpare(m.first_keycode, m.count);
        changedByOthers_ = changedByOthers_ || (m.request != MappingPointer && !ours);
    } else if (event.type == xkbEventBase_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
            changedByOthers_ = true;
        } else if (xkb.any.xkb_type == XkbMapNotify) {
            const XkbMapNotifyEvent& m = xkb.map;
            const bool ours = !(m.changed & (XkbKeyTypesMask | XkbModifierMapMask)) &&
                              (!(m.changed & XkbKeySymsMask) || oneSpare(m.first_key_sym, m.num_key_syms));
            changedByOthers_ = changedByOthers_ || !ours;
        }
    }
}

void KeyboardMap::reloadIfChanged() {
    if (!changedByOthers_) return;
    changedByOthers_ = false;
    load();
}

bool KeyboardMap::restoreIdle() {
    if (!desc_) return false;
    if (spares_.needsSync()) sync();
    for (uint8_t keycode : spares_.restorableKeycodes(clock_.now())) {
        spares_.unbindKeycode(keycode);
        writeKeycode(keycode);
    }
    XFlush(display_);
    return spares_.anyBound();
}

}  // namespace kestrim::x11
