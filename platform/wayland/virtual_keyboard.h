#pragma once

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "platform/input_event.h"
#include "platform/wayland/input_pacer.h"
#include "platform/wayland/keymap.h"
#include "platform/wayland/text_slots.h"
#include "platform/wayland/wayland_connection.h"

struct zwp_virtual_keyboard_v1;

namespace kestrim::wayland {

// Key events through a virtual keyboard with a keymap of the agent's own:
// keys named by virtual key code go down on the US layout's keys, and text is
// typed one code point at a time on keys whose keysym is that character,
// whatever keymap the person at the desktop uses. Each change of the held
// modifiers is told with a modifiers event that agrees with the keys held.
//
// Threads: every call is made with the connection's lock held, which the
// pacer releases while it waits: typing stops at the next character once
// the input is finished.
class VirtualKeyboard {
public:
    VirtualKeyboard(Connection& connection, Clock& clock, InputPacer& pacer);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // False when the compositor gave no keyboard or refused the keymap.
    bool usable() const { return keyboard_ && keymap_; }

    // A key-up for a key that is not down does nothing.
    void postKey(KeyCode code, bool down);
    // Code points no key can type are skipped.
    void typeText(std::u16string_view text);
    // Releases every key still down, and ignores every later key.
    void finish();

private:
    bool upload(const CompiledKeymap& keymap);
    void sendKey(uint32_t evdevCode, bool down);
    void tap(uint32_t evdevCode);
    uint32_t modifierMaskOf(uint32_t evdevCode) const;
    void sendModifiers();

    Connection& connection_;
    Clock& clock_;
    InputPacer& pacer_;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::optional<CompiledKeymap> keymap_;  // the one the compositor has
    TextSlots slots_{slotCodes().size()};
    std::map<KeyCode, uint32_t> down_;  // virtual key code to the evdev code it went down on
    uint32_t lockedModifiers_ = 0;
    bool finished_ = false;
};

}  // namespace kestrim::wayland
