#include "platform/wayland/virtual_keyboard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/input-event-codes.h>

#include <cmath>
#include <vector>

#include "platform/linux/keysyms.h"
#include "platform/linux/us_keys.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace kestrim::wayland {
namespace {

constexpr uint32_t kKeyReleased = 0;
constexpr uint32_t kKeyPressed = 1;

}  // namespace

VirtualKeyboard::VirtualKeyboard(Connection& connection, Clock& clock, InputPacer& pacer)
    : connection_(connection),
      clock_(clock),
      pacer_(pacer),
      context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref) {
    const Globals& g = connection.globals();
    if (!g.keyboardManager || !g.seat || !context_) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboardManager, g.seat);
    if (const auto keymap = compileKeymap(context_.get(), slots_.keysyms())) upload(*keymap);
}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
}

// The compositor reads the keymap from a sealed memory file. It must have
// taken the keymap in before the first key of it: a key sent in the same
// flush as a new keymap may be dropped.
bool VirtualKeyboard::upload(const CompiledKeymap& keymap) {
    const int fd = memfd_create("kestrim-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    const size_t size = keymap.text.size() + 1;  // with its terminating NUL, as the format wants
    bool written = write(fd, keymap.text.c_str(), size) == static_cast<ssize_t>(size);
    if (written) {
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    }
    close(fd);
    if (!written || !connection_.roundtrip()) return false;
    keymap_ = keymap;
    return true;
}

void VirtualKeyboard::sendKey(uint32_t evdevCode, bool down) {
    const auto millis = static_cast<uint32_t>(std::fmod(clock_.now() * 1000, 4294967296.0));
    zwp_virtual_keyboard_v1_key(keyboard_, millis, evdevCode, down ? kKeyPressed : kKeyReleased);
}

// Paced after the release: a way out that comes while the pacer waits finds
// no key of the text down.
void VirtualKeyboard::tap(uint32_t evdevCode) {
    sendKey(evdevCode, true);
    sendKey(evdevCode, false);
    pacer_.sent(2);
}

uint32_t VirtualKeyboard::modifierMaskOf(uint32_t evdevCode) const {
    switch (evdevCode) {
    case KEY_LEFTSHIFT: return keymap_->shift;
    case KEY_LEFTCTRL: return keymap_->control;
    case KEY_LEFTALT: return keymap_->alt;
    case KEY_LEFTMETA: return keymap_->super;
    default: return 0;
    }
}

void VirtualKeyboard::sendModifiers() {
    uint32_t depressed = 0;
    for (const auto& [code, evdevCode] : down_) depressed |= modifierMaskOf(evdevCode);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed, 0, lockedModifiers_, 0);
}

void VirtualKeyboard::postKey(KeyCode code, bool down) {
    if (!usable() || finished_) return;
    if (!down) {
        const auto it = down_.find(code);
        if (it == down_.end()) return;
        const uint32_t evdevCode = it->second;
        down_.erase(it);
        sendKey(evdevCode, false);
        if (modifierMaskOf(evdevCode)) sendModifiers();
        pacer_.sent(1);
        return;
    }
    const auto evdevCode = linux_common::usKeyOfKeyCode(code);
    if (!evdevCode) return;
    down_[code] = *evdevCode;
    sendKey(*evdevCode, true);
    if (*evdevCode == KEY_CAPSLOCK) lockedModifiers_ ^= keymap_->capsLock;
    if (modifierMaskOf(*evdevCode) || *evdevCode == KEY_CAPSLOCK) sendModifiers();
    pacer_.sent(1);
}

// Characters the US layout types unshifted go out on its keys; every other
// one on a text slot, the slots being refilled (and a new keymap uploaded)
// whenever the characters ahead need keysyms they do not hold.
void VirtualKeyboard::typeText(std::u16string_view text) {
    if (!usable() || finished_) return;
    std::vector<xkb_keysym_t> keysyms;
    for (char32_t codePoint : linux_common::codePointsOf(text))
        if (const auto keysym = linux_common::keysymForCodePoint(codePoint))
            keysyms.push_back(static_cast<xkb_keysym_t>(*keysym));
    std::vector<xkb_keysym_t> slotted;  // the keysyms ahead that need a slot, in order
    for (xkb_keysym_t keysym : keysyms)
        if (!linux_common::usKeyTyping(keysym)) slotted.push_back(keysym);
    size_t placed = 0;  // of `slotted`, those whose slot is uploaded and not yet typed
    size_t nextSlotted = 0;
    for (xkb_keysym_t keysym : keysyms) {
        if (finished_) return;  // a way out came while the pacer waited
        if (const auto evdevCode = linux_common::usKeyTyping(keysym)) {
            tap(*evdevCode);
            continue;
        }
        if (placed == 0) {
            placed = slots_.placeRun(std::span(slotted).subspan(nextSlotted));
            if (slots_.changed()) {
                const auto keymap = compileKeymap(context_.get(), slots_.keysyms());
                if (!keymap || !upload(*keymap)) return;
            }
        }
        tap(slotCodes()[*slots_.slotOf(keysym)]);
        --placed;
        ++nextSlotted;
    }
}

void VirtualKeyboard::finish() {
    finished_ = true;
    if (!usable()) return;
    for (const auto& [code, evdevCode] : down_) sendKey(evdevCode, false);
    const bool modifiers = !down_.empty();
    down_.clear();
    if (modifiers) sendModifiers();
}

}  // namespace kestrim::wayland
