#include "platform/x11/core_keymap.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace kestrim::x11 {
namespace {

KeySym lower(KeySym sym) { return xkb_keysym_to_lower(static_cast<xkb_keysym_t>(sym)); }
KeySym upper(KeySym sym) { return xkb_keysym_to_upper(static_cast<xkb_keysym_t>(sym)); }

}  // namespace

void CoreKeymap::setKeysyms(unsigned first, unsigned count, unsigned perKeycode, const uint32_t* keysyms) {
    if (syms_.size() < max_ - min_ + 1) syms_.resize(max_ - min_ + 1);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned keycode = first + i;
        if (keycode < min_ || keycode > max_) continue;
        syms_[keycode - min_].assign(keysyms + i * perKeycode, keysyms + (i + 1) * perKeycode);
    }
}

void CoreKeymap::setModifiers(const std::array<uint8_t, 256>& masks) { modifiers_ = masks; }

const std::vector<KeySym>* CoreKeymap::symsOf(unsigned keycode) const {
    if (keycode < min_ || keycode > max_ || keycode - min_ >= syms_.size()) return nullptr;
    return &syms_[keycode - min_];
}

KeySym CoreKeymap::symAt(unsigned keycode, unsigned column) const {
    const auto* syms = symsOf(keycode);
    return syms && column < syms->size() ? (*syms)[column] : NoSymbol;
}

bool CoreKeymap::isEmpty(unsigned keycode) const {
    const auto* syms = symsOf(keycode);
    return modifiersOf(keycode) == 0 &&
           (!syms || std::all_of(syms->begin(), syms->end(), [](KeySym s) { return s == NoSymbol; }));
}

// The modifier of a key that carries Mode_switch selects group 2.
unsigned CoreKeymap::groupTwoMask() const {
    unsigned mask = 0;
    for (unsigned k = min_; k <= max_; ++k)
        if (const auto* syms = symsOf(k); syms && std::find(syms->begin(), syms->end(), XK_Mode_switch) != syms->end())
            mask |= modifiersOf(k);
    return mask;
}

// A group whose second keysym is missing types its first at both levels,
// lower and upper case where it is a letter; Lock is taken as Caps Lock.
KeySym CoreKeymap::translate(unsigned keycode, unsigned state) const {
    const unsigned group = (state & groupTwoMask()) && (symAt(keycode, 2) != NoSymbol || symAt(keycode, 3) != NoSymbol)
                               ? 2
                               : 0;
    KeySym plain = symAt(keycode, group), shifted = symAt(keycode, group + 1);
    if (shifted == NoSymbol) {
        shifted = upper(plain);
        if (shifted != plain) plain = lower(plain);
    }
    const KeySym sym = state & ShiftMask ? shifted : plain;
    return state & LockMask ? upper(sym) : sym;
}

}  // namespace kestrim::x11
