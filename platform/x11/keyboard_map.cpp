#include "platform/x11/keyboard_map.h"

#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11/server_grab.h"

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

void setKeycode(Display* display, uint8_t keycode, KeySym plain, KeySym shifted) {
    KeySym syms[2] = {plain, shifted};
    XChangeKeyboardMapping(display, keycode, 2, syms, 1);
}

}  // namespace

KeyboardMap::KeyboardMap(Display* display, Window root, Clock& clock)
    : display_(display), clock_(clock), claims_(display, root) {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!display_ || !XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor)) return;
    // Once XKB is in use on a connection, keymap changes come as XKB events.
    const unsigned events = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display_, XkbUseCoreKbd, events, events);
    load();
    giveBackLeftovers();
}

KeyboardMap::~KeyboardMap() {
    if (!desc_) return;
    std::vector<uint8_t> bound;
    for (uint8_t keycode : spares_.keycodes())
        if (spares_.keysymsOf(keycode) != std::pair<KeySym, KeySym>{NoSymbol, NoSymbol}) bound.push_back(keycode);
    giveBack(bound);
    XSync(display_, False);
    XkbFreeKeyboard(desc_, 0, True);
}

void KeyboardMap::load() {
    if (desc_) XkbFreeKeyboard(desc_, 0, True);
    desc_ = XkbGetMap(display_, kMapParts, XkbUseCoreKbd);
    rebuild();
}

void KeyboardMap::refreshKeys(unsigned first, unsigned count) {
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(first);
    changes.num_key_syms = static_cast<unsigned char>(count);
    XkbGetMapChanges(display_, desc_, &changes);
}

void KeyboardMap::rebuild() {
    keycodesByKeysym_.clear();
    shiftKeycode_.reset();
    if (!desc_) return;

    std::vector<uint8_t> spare = emptyKeycodes();
    for (uint8_t keycode : spares_.keycodes())
        if (stillOurs(keycode) && std::find(spare.begin(), spare.end(), keycode) == spare.end())
            spare.push_back(keycode);
    std::sort(spare.begin(), spare.end());
    spares_ = spares_.rebuiltFor(spare);
    // A binding the server no longer carries (a reload wiped it) is gone.
    for (uint8_t keycode : spare)
        if (!stillOurs(keycode)) spares_.unbindKeycode(keycode);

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

// The claims of agents whose owner is gone, on keycodes that still carry
// what was claimed: nobody else will ever give these back.
void KeyboardMap::giveBackLeftovers() {
    if (!desc_) return;
    bool changed = false;
    {
        ServerGrab grab(display_);
        const auto claims = claims_.read();
        std::vector<KeycodeClaims::Claim> kept;
        for (const auto& claim : claims) {
            if (claims_.ownerAlive(claim.owner)) {
                kept.push_back(claim);
                continue;
            }
            refreshKeys(claim.keycode, 1);
            if (symAt(desc_, claim.keycode, 0, 0) == claim.plain && symAt(desc_, claim.keycode, 1, 0) == claim.shifted &&
                desc_->map->modmap[claim.keycode] == 0) {
                setKeycode(display_, claim.keycode, NoSymbol, NoSymbol);
                changed = true;
            }
        }
        if (kept.size() != claims.size()) claims_.write(kept);
    }
    if (changed) load();
}

void KeyboardMap::giveBack(const std::vector<uint8_t>& keycodes) {
    if (keycodes.empty()) return;
    ServerGrab grab(display_);
    refreshKeys(keycodes.front(), keycodes.back() - keycodes.front() + 1u);
    for (uint8_t keycode : keycodes) {
        const bool ours = stillOurs(keycode);
        spares_.unbindKeycode(keycode);
        // What another client bound there since is left alone.
        if (ours) writeKeycode(keycode);
        else claims_.record(keycode, NoSymbol, NoSymbol);
    }
}

bool KeyboardMap::take(SpareSlot slot, KeySym keysym) {
    ServerGrab grab(display_);
    refreshKeys(slot.keycode, 1);
    if (!stillOurs(slot.keycode)) {
        if (!isEmpty(slot.keycode)) return false;
        spares_.unbindKeycode(slot.keycode);  // a reload wiped it: both levels are free
    }
    spares_.bind(slot, keysym);
    writeKeycode(slot.keycode);
    return true;
}

bool KeyboardMap::isEmpty(unsigned keycode) const {
    return carriesNoSymbol(desc_, keycode) && desc_->map->modmap[keycode] == 0;
}

std::vector<uint8_t> KeyboardMap::emptyKeycodes() const {
    std::vector<uint8_t> empty;
    for (unsigned k = desc_->min_key_code; k <= desc_->max_key_code; ++k)
        if (isEmpty(k)) empty.push_back(static_cast<uint8_t>(k));
    return empty;
}

// A keycode is the agent's while the server has on it exactly what the agent
// bound there (which it read back from the server when it bound it).
bool KeyboardMap::stillOurs(uint8_t keycode) const {
    const auto [plain, shifted] = spares_.keysymsOf(keycode);
    if (plain == NoSymbol && shifted == NoSymbol) return false;
    return symAt(desc_, keycode, 0, 0) == plain && symAt(desc_, keycode, 1, 0) == shifted &&
           desc_->map->modmap[keycode] == 0;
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
            if (take(decision.slot, keysym)) return decision.slot;
            // Another client holds the keycode now: it is no longer spare.
            rebuild();
            continue;
        }
    }
}

// Writes the keycode's two bound keysyms to the server, then takes back what
// the server made of them: it picks the key type from the symbols, and a
// lone letter becomes its lower case plain and its upper case shifted, so a
// keysym may end up on the other level. The record gets what the server has.
void KeyboardMap::writeKeycode(uint8_t keycode) {
    const auto [plain, shifted] = spares_.keysymsOf(keycode);
    setKeycode(display_, keycode, plain, shifted);
    refreshKeys(keycode, 1);
    for (uint8_t level : {0, 1}) spares_.bind(SpareSlot{keycode, level}, symAt(desc_, keycode, level, 0));
    const auto [serverPlain, serverShifted] = spares_.keysymsOf(keycode);
    claims_.record(keycode, serverPlain, serverShifted);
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

// Nothing in an event tells whose change it was, so every change is read
// back from the server: what it carries is what the agent has.
void KeyboardMap::noticeEvent(const XEvent& event) {
    if (!desc_) return;
    if (event.type == MappingNotify) {
        keymapChanged_ = keymapChanged_ || event.xmapping.request != MappingPointer;
    } else if (event.type == xkbEventBase_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        keymapChanged_ = keymapChanged_ || xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify;
    }
}

void KeyboardMap::reloadIfChanged() {
    if (!keymapChanged_) return;
    keymapChanged_ = false;
    load();
}

bool KeyboardMap::restoreIdle() {
    if (!desc_) return false;
    if (spares_.needsSync()) sync();
    giveBack(spares_.restorableKeycodes(clock_.now()));
    XFlush(display_);
    return spares_.anyBound();
}

}  // namespace kestrim::x11
