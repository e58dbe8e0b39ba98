#include "platform/x11/keyboard_map.h"

#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11/server_grab.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

void setKeycode(xcb_connection_t* xcb, uint8_t keycode, KeySym plain, KeySym shifted) {
    const xcb_keysym_t syms[2] = {static_cast<xcb_keysym_t>(plain), static_cast<xcb_keysym_t>(shifted)};
    xcb_change_keyboard_mapping(xcb, 1, keycode, 2, syms);
}

}  // namespace

KeyboardMap::KeyboardMap(Connection& connection, Clock& clock)
    : connection_(connection), xcb_(connection.xcb()), clock_(clock), claims_(connection) {
    if (!xcb_) return;
    const xcb_setup_t* setup = xcb_get_setup(xcb_);
    keymap_ = CoreKeymap(setup->min_keycode, setup->max_keycode);
    load();
    giveBackLeftovers();
}

KeyboardMap::~KeyboardMap() {
    if (!loaded_) return;
    std::vector<uint8_t> bound;
    for (uint8_t keycode : spares_.keycodes())
        if (spares_.keysymsOf(keycode) != std::pair<KeySym, KeySym>{NoSymbol, NoSymbol}) bound.push_back(keycode);
    giveBack(bound);
    connection_.sync();
}

void KeyboardMap::load() {
    loaded_ = refreshKeys(keymap_.minKeycode(), keymap_.maxKeycode() - keymap_.minKeycode() + 1);
    rebuild();
}

// Both answers come in one round trip. What is not read (the server is gone)
// stays as it was.
bool KeyboardMap::refreshKeys(unsigned first, unsigned count, bool withModifiers) {
    const auto keys = xcb_get_keyboard_mapping(xcb_, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count));
    const auto modifiers = withModifiers ? std::optional(xcb_get_modifier_mapping(xcb_)) : std::nullopt;
    const Owned<xcb_get_keyboard_mapping_reply_t> reply{xcb_get_keyboard_mapping_reply(xcb_, keys, nullptr)};
    const bool modifiersRead = !modifiers || readModifiers(*modifiers);
    if (!reply || !modifiersRead) return false;
    keymap_.setKeysyms(first, count, reply->keysyms_per_keycode, xcb_get_keyboard_mapping_keysyms(reply.get()));
    return true;
}

bool KeyboardMap::readModifiers(xcb_get_modifier_mapping_cookie_t cookie) {
    const Owned<xcb_get_modifier_mapping_reply_t> reply{xcb_get_modifier_mapping_reply(xcb_, cookie, nullptr)};
    if (!reply) return false;
    std::array<uint8_t, 256> masks{};
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    for (unsigned modifier = 0; modifier < 8; ++modifier)
        for (unsigned i = 0; i < reply->keycodes_per_modifier; ++i)
            if (const xcb_keycode_t k = keycodes[modifier * reply->keycodes_per_modifier + i])
                masks[k] |= static_cast<uint8_t>(1u << modifier);
    keymap_.setModifiers(masks);
    return true;
}

void KeyboardMap::rebuild() {
    keycodesByKeysym_.clear();
    shiftKeycode_.reset();
    if (!loaded_) return;

    std::vector<uint8_t> spare = emptyKeycodes();
    for (uint8_t keycode : spares_.keycodes())
        if (stillOurs(keycode) && std::find(spare.begin(), spare.end(), keycode) == spare.end())
            spare.push_back(keycode);
    std::sort(spare.begin(), spare.end());
    spares_ = spares_.rebuiltFor(spare);
    // A binding the server no longer carries (a reload wiped it) is gone.
    for (uint8_t keycode : spare)
        if (!stillOurs(keycode)) spares_.unbindKeycode(keycode);

    for (unsigned k = keymap_.minKeycode(); k <= keymap_.maxKeycode(); ++k) {
        if (std::binary_search(spare.begin(), spare.end(), k)) continue;
        // Two groups of two levels each: what the core rules reach.
        for (unsigned column = 0; column < 4; ++column) {
            const KeySym sym = keymap_.symAt(k, column);
            if (sym == NoSymbol) continue;
            auto& keycodes = keycodesByKeysym_[sym];
            if (std::find(keycodes.begin(), keycodes.end(), k) == keycodes.end())
                keycodes.push_back(static_cast<uint8_t>(k));
        }
        // The Shift a typed character needs: a key that sets the Shift modifier,
        // Shift_L where there is a choice.
        if ((keymap_.modifiersOf(k) & ShiftMask) && (!shiftKeycode_ || keymap_.symAt(k, 0) == XK_Shift_L))
            shiftKeycode_ = static_cast<uint8_t>(k);
    }
}

// The claims of agents whose owner is gone, on keycodes that still carry
// what was claimed: nobody else will ever give these back.
void KeyboardMap::giveBackLeftovers() {
    if (!loaded_) return;
    bool changed = false;
    {
        ServerGrab grab(xcb_);
        const auto claims = claims_.read();
        std::vector<KeycodeClaims::Claim> kept;
        for (const auto& claim : claims) {
            if (claims_.ownerAlive(claim.owner)) {
                kept.push_back(claim);
                continue;
            }
            refreshKeys(claim.keycode, 1);
            if (keymap_.symAt(claim.keycode, 0) == claim.plain && keymap_.symAt(claim.keycode, 1) == claim.shifted &&
                keymap_.modifiersOf(claim.keycode) == 0) {
                setKeycode(xcb_, claim.keycode, NoSymbol, NoSymbol);
                changed = true;
            }
        }
        if (kept.size() != claims.size()) claims_.write(kept);
    }
    if (changed) load();
}

void KeyboardMap::giveBack(const std::vector<uint8_t>& keycodes) {
    if (keycodes.empty()) return;
    ServerGrab grab(xcb_);
    refreshKeys(keycodes.front(), keycodes.back() - keycodes.front() + 1u);
    for (uint8_t keycode : keycodes) {
        const bool ours = stillOurs(keycode);
        spares_.unbindKeycode(keycode);
        // What another client bound there since is left alone.
        if (ours) writeKeycode(keycode);
        else claims_.record(keycode, NoSymbol, NoSymbol);
    }
}

// The keycodes below it are read too: the lowest empty one is left alone.
bool KeyboardMap::take(SpareSlot slot, KeySym keysym) {
    ServerGrab grab(xcb_);
    refreshKeys(keymap_.minKeycode(), slot.keycode - keymap_.minKeycode() + 1u);
    if (!stillOurs(slot.keycode)) {
        if (!isEmpty(slot.keycode) || lowestEmpty() == slot.keycode) return false;
        spares_.unbindKeycode(slot.keycode);  // a reload wiped it: both levels are free
    }
    spares_.bind(slot, keysym);
    writeKeycode(slot.keycode);
    return true;
}

bool KeyboardMap::isEmpty(unsigned keycode) const { return keymap_.isEmpty(keycode); }

// Tools that borrow a keycode for a moment (xdotool type) take the lowest
// empty one, found anew for each key, and write their symbol there without
// looking again: a binding of the agent's there would be overwritten right
// after its press, and a client that looks the key up late would read the
// tool's character. So that keycode is theirs.
std::optional<uint8_t> KeyboardMap::lowestEmpty() const {
    for (unsigned k = keymap_.minKeycode(); k <= keymap_.maxKeycode(); ++k)
        if (isEmpty(k)) return static_cast<uint8_t>(k);
    return std::nullopt;
}

std::vector<uint8_t> KeyboardMap::emptyKeycodes() const {
    std::vector<uint8_t> empty;
    const auto borrowed = lowestEmpty();
    for (unsigned k = keymap_.minKeycode(); k <= keymap_.maxKeycode(); ++k)
        if (isEmpty(k) && k != borrowed) empty.push_back(static_cast<uint8_t>(k));
    return empty;
}

// A keycode is the agent's while the server has on it exactly what the agent
// bound there (which it read back from the server when it bound it).
bool KeyboardMap::stillOurs(uint8_t keycode) const {
    const auto [plain, shifted] = spares_.keysymsOf(keycode);
    if (plain == NoSymbol && shifted == NoSymbol) return false;
    return keymap_.symAt(keycode, 0) == plain && keymap_.symAt(keycode, 1) == shifted &&
           keymap_.modifiersOf(keycode) == 0;
}

std::optional<KeyToPress> KeyboardMap::typingKey(uint8_t keycode, KeySym keysym, unsigned state) const {
    if (keymap_.translate(keycode, state) == keysym) return KeyToPress{keycode, false, std::nullopt};
    if (shiftKeycode_ && !(state & ShiftMask) && keymap_.translate(keycode, state | ShiftMask) == keysym)
        return KeyToPress{keycode, true, std::nullopt};
    return std::nullopt;
}

// The server's modifier and group state as core events carry it.
unsigned KeyboardMap::currentState() {
    const Owned<xcb_query_pointer_reply_t> pointer{
        xcb_query_pointer_reply(xcb_, xcb_query_pointer(xcb_, connection_.root()), nullptr)};
    return pointer ? pointer->mask & 0xFFu : 0;
}

size_t KeyboardMap::stillTyping(const std::vector<TypedKey>& keys, unsigned state) {
    unsigned first = 256, last = 0;
    for (const TypedKey& typed : keys) {
        if (!typed.key.spare) continue;
        first = std::min<unsigned>(first, typed.key.keycode);
        last = std::max<unsigned>(last, typed.key.keycode);
    }
    if (first > last) return keys.size();
    refreshKeys(first, last - first + 1, false);
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyToPress& key = keys[i].key;
        if (key.spare && keymap_.translate(key.keycode, key.withShift ? state | ShiftMask : state) != keys[i].keysym) {
            rebuild();
            return i;
        }
    }
    return keys.size();
}

KeyboardMap::Lookup KeyboardMap::keyFor(KeySym keysym) {
    if (!loaded_) return std::monostate{};
    if (const auto it = keycodesByKeysym_.find(keysym); it != keycodesByKeysym_.end()) {
        for (uint8_t k : it->second)
            if (keymap_.symAt(k, 0) == keysym) return KeyToPress{k, false, std::nullopt};
    }
    if (const auto slot = spares_.find(keysym, true)) return KeyToPress{slot->keycode, false, slot};
    const auto bound = bindSpare(keysym, true);
    if (const auto* slot = std::get_if<SpareSlot>(&bound); slot && keymap_.symAt(slot->keycode, 0) == keysym)
        return KeyToPress{slot->keycode, false, *slot};
    if (const auto* wait = std::get_if<Wait>(&bound)) return *wait;
    return std::monostate{};
}

KeyboardMap::Lookup KeyboardMap::textKeyFor(KeySym keysym, unsigned state) {
    if (!loaded_) return std::monostate{};
    if (const auto it = keycodesByKeysym_.find(keysym); it != keycodesByKeysym_.end()) {
        for (uint8_t k : it->second)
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
    setKeycode(xcb_, keycode, plain, shifted);
    refreshKeys(keycode, 1, false);
    for (uint8_t level : {0, 1}) spares_.bind(SpareSlot{keycode, level}, keymap_.symAt(keycode, level));
    const auto [serverPlain, serverShifted] = spares_.keysymsOf(keycode);
    claims_.record(keycode, serverPlain, serverShifted);
}

void KeyboardMap::sync() {
    connection_.sync();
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
void KeyboardMap::noticeEvent(const xcb_generic_event_t& event) {
    if (!loaded_ || (event.response_type & 0x7F) != XCB_MAPPING_NOTIFY) return;
    const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
    if (mapping.request == XCB_MAPPING_POINTER) return;
    // A modifier change is read with any keys; alone, with the first.
    const unsigned first = mapping.request == XCB_MAPPING_KEYBOARD ? mapping.first_keycode : keymap_.minKeycode();
    const unsigned count = mapping.request == XCB_MAPPING_KEYBOARD ? mapping.count : 1u;
    changedFirst_ = std::min(changedFirst_, first);
    changedEnd_ = std::max(changedEnd_, std::min(first + count, keymap_.maxKeycode() + 1));
}

void KeyboardMap::reloadIfChanged() {
    if (changedFirst_ >= changedEnd_) return;
    refreshKeys(changedFirst_, changedEnd_ - changedFirst_);
    changedFirst_ = 256;
    changedEnd_ = 0;
    rebuild();
}

bool KeyboardMap::restoreIdle() {
    if (!loaded_) return false;
    if (spares_.needsSync()) sync();
    giveBack(spares_.restorableKeycodes(clock_.now()));
    xcb_flush(xcb_);
    return spares_.anyBound();
}

}  // namespace kestrim::x11
