#pragma once

#include <X11/X.h>
#include <xcb/xcb.h>

#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "platform/x11/core_keymap.h"
#include "platform/x11/keycode_claims.h"
#include "platform/x11/spare_key_cache.h"

namespace kestrim::x11 {

// A key to press for a keysym.
struct KeyToPress {
    uint8_t keycode = 0;
    bool withShift = false;
    std::optional<SpareSlot> spare;  // set when a spare keycode was bound for the keysym
};

// A character of a text, and the key looked up for it.
struct TypedKey {
    KeyToPress key;
    KeySym keysym = NoSymbol;
};

// The server's keyboard map as the agent presses keys with it: which keycode
// carries a keysym at which level (the server's keymap as it hands it to core
// clients, with the core protocol's rules for Shift, Caps Lock and group 2),
// and spare keycodes bound on demand, kept as a cache and restored once idle.
//
// A spare keycode is rebound only after the server has processed the events
// that used it (a sync) and a grace has passed, because a client may look the
// keysym up only when it gets to the event; rebinding sooner types the wrong
// character. Where that means waiting, lookups answer `Wait` rather than
// sleeping, so that the caller waits with its lock released.
//
// The keymap is the whole display's: other agents and tools bind spare
// keycodes too, and a reload (setxkbmap, a keyboard plugged in) replaces it.
// So a binding is the agent's only while the server's keysyms say so: the map
// checks them, with the server grabbed, before it binds or gives back a
// keycode, and before a spare keycode is pressed (bindsNow), and takes in
// every change announced. The lowest empty keycode it never binds: tools
// that borrow a keycode for a moment write there without looking. The
// agent's own bindings are recorded on the display (KeycodeClaims), and those
// of an agent that was killed are given back when the map is made.
//
// Threads: none of its own. Every call is made on the connection it was given,
// under that connection's lock; the map keeps no lock of its own.
class KeyboardMap {
public:
    static constexpr double kRebindGrace = 0.2;  // seconds

    // Reads the keymap and gives back what dead agents left bound; the
    // connection may have no display (the map is then unusable).
    KeyboardMap(Connection& connection, Clock& clock);
    ~KeyboardMap();  // unbinds every spare keycode it bound
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    bool usable() const { return loaded_; }

    struct Wait {
        double until;
    };
    using Lookup = std::variant<KeyToPress, Wait, std::monostate>;  // monostate: no key can be had

    // The key whose plain symbol is `keysym`, as a key pressed for what it is
    // (the chord's modifiers then do with it what they do).
    Lookup keyFor(KeySym keysym);
    // A key that types `keysym` in the keyboard state `state` (an event state:
    // modifiers and group), as it is or with Shift added.
    Lookup textKeyFor(KeySym keysym, unsigned state);

    // With the server grabbed by the caller: how many of `keys`, from the
    // first, type their keysyms in `state` as the server has the keymap now
    // (their spare keycodes read back in one request). Fewer than all when
    // another client took a keycode since; the map has then taken that in,
    // and a lookup finds another key.
    size_t stillTyping(const std::vector<TypedKey>& keys, unsigned state);

    // The keyboard's state now, as an event state.
    unsigned currentState();
    std::optional<uint8_t> shiftKeycode() const { return shiftKeycode_; }

    // The key's events were just sent.
    void used(const KeyToPress& key);
    // A spare key held down keeps its binding until let go.
    void hold(const KeyToPress& key);
    void letGo(const KeyToPress& key);
    // Waits for the server to process what was sent when spare keycodes were used.
    void syncIfUsed();

    // Looks at one event read from the connection; a keymap change (whoever
    // made it) is taken in by the next reloadIfChanged.
    void noticeEvent(const xcb_generic_event_t& event);
    void reloadIfChanged();
    // Unbinds spare keycodes whose grace has passed; true while bindings remain.
    bool restoreIdle();
    bool hasBindings() const { return spares_.anyBound(); }
    double lastUse() const { return spares_.lastUse(); }

private:
    void load();
    // Derives the spare keycodes and the keysym index from the keymap.
    void rebuild();
    // Reads the symbols of keycodes [first, first + count) afresh, and every
    // keycode's modifiers with them where asked.
    bool refreshKeys(unsigned first, unsigned count, bool withModifiers = true);
    bool readModifiers(xcb_get_modifier_mapping_cookie_t cookie);
    void giveBackLeftovers();
    // Unbinds the keycodes (ascending) that still carry the agent's bindings.
    void giveBack(const std::vector<uint8_t>& keycodes);
    // Binds `keysym` to `slot` unless another client holds the keycode.
    bool take(SpareSlot slot, KeySym keysym);
    // The empty keycodes the agent may bind: all but the lowest.
    std::vector<uint8_t> emptyKeycodes() const;
    std::optional<uint8_t> lowestEmpty() const;
    bool isEmpty(unsigned keycode) const;
    bool stillOurs(uint8_t keycode) const;
    std::optional<KeyToPress> typingKey(uint8_t keycode, KeySym keysym, unsigned state) const;
    // Binds a slot chosen by the spare cache, syncing first where it asks to.
    std::variant<SpareSlot, Wait, std::monostate> bindSpare(KeySym keysym, bool plainLevelOnly);
    // Writes the cache's symbols of `keycode` to the server and records them;
    // with the server grabbed.
    void writeKeycode(uint8_t keycode);
    void sync();

    Connection& connection_;
    xcb_connection_t* xcb_;
    Clock& clock_;
    KeycodeClaims claims_;
    CoreKeymap keymap_;
    bool loaded_ = false;
    // What changes were announced and not yet taken in: keycodes [first, end).
    unsigned changedFirst_ = 256, changedEnd_ = 0;
    std::unordered_map<KeySym, std::vector<uint8_t>> keycodesByKeysym_;
    std::optional<uint8_t> shiftKeycode_;
    SpareKeyCache spares_{{}, kRebindGrace};
};

}  // namespace kestrim::x11
