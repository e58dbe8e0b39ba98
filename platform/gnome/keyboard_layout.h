#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "core/clock.h"

namespace kestrim::gnome {

// Which keysyms the desktop's keyboard layout types, so that text goes by
// keysym only where mutter finds a key for it. The layout is the keymap
// mutter hands its Wayland clients, read on a Wayland connection of its
// own and followed as it changes. mutter types a keysym of the current
// layout group at the levels Shift and AltGr reach; the current group is
// told only to the focused client, so a keysym counts only when every
// group of the keymap types it.
//
// The seat has a keyboard only once some device typed on it (the
// remote-desktop session presses Shift at its start): until the keymap
// is known, the US layout stands in.
//
// Threads: any; a leaf lock of its own.
class KeyboardLayout {
public:
    explicit KeyboardLayout(Clock& clock);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // Takes in a new keymap, if mutter sent one, waiting a moment for the
    // first. Called before each text.
    void refresh();
    bool types(uint32_t keysym);

    // Called by the listeners.
    void seatCapabilities(uint32_t capabilities);
    void keymapSent(uint32_t format, int fd, uint32_t size);

private:
    // Waits until the compositor has answered every request so far, or
    // `seconds` have passed, dispatching what it sent; false on timeout or
    // a broken connection.
    bool roundtrip(double seconds);

    Clock& clock_;
    std::mutex lock_;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    bool keymapAsked_ = false;
    std::optional<std::unordered_set<uint32_t>> typed_;  // from the keymap, once known
};

// The keysyms `keymap` types in every one of its groups, alone or with
// Shift, AltGr (Mod5) or both.
std::unordered_set<uint32_t> keysymsTypedInEveryGroup(xkb_keymap* keymap);

}  // namespace kestrim::gnome
