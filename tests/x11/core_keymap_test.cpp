#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>

#include "platform/x11/core_keymap.h"

namespace kestrim::x11 {
namespace {

// A few keys as a server hands them to core clients: a letter with both
// cases, a lone letter, a digit with its shifted symbol, a lone symbol, a
// key with a second group, an empty keycode and Mode_switch on Mod5.
CoreKeymap sampleKeymap() {
    CoreKeymap keymap(8, 15);
    const uint32_t syms[] = {
        XK_a,           XK_A,        NoSymbol,      NoSymbol,  // 8
        XK_eacute,      NoSymbol,    NoSymbol,      NoSymbol,  // 9: lone letter
        XK_1,           XK_exclam,   NoSymbol,      NoSymbol,  // 10
        XK_space,       NoSymbol,    NoSymbol,      NoSymbol,  // 11: lone symbol
        XK_q,           XK_Q,        XK_Cyrillic_shorti, XK_Cyrillic_SHORTI,  // 12: two groups
        NoSymbol,       NoSymbol,    NoSymbol,      NoSymbol,  // 13: empty
        XK_Mode_switch, NoSymbol,    NoSymbol,      NoSymbol,  // 14
        NoSymbol,       NoSymbol,    NoSymbol,      NoSymbol,  // 15: empty, but a modifier
    };
    keymap.setKeysyms(8, 8, 4, syms);
    std::array<uint8_t, 256> modifiers{};
    modifiers[14] = Mod5Mask;
    modifiers[15] = ControlMask;
    keymap.setModifiers(modifiers);
    return keymap;
}

TEST(CoreKeymap, TranslatesAsTheCoreProtocolSays) {
    const CoreKeymap keymap = sampleKeymap();
    const struct {
        unsigned keycode, state;
        KeySym want;
    } cases[] = {
        {8, 0, XK_a},
        {8, ShiftMask, XK_A},
        {8, LockMask, XK_A},
        {8, ShiftMask | LockMask, XK_A},
        {9, 0, XK_eacute},  // a lone letter is its lower case plain, upper case shifted
        {9, ShiftMask, XK_Eacute},
        {10, ShiftMask, XK_exclam},
        {10, LockMask, XK_1},
        {11, ShiftMask, XK_space},  // a lone symbol is the same at both levels
        {12, Mod5Mask, XK_Cyrillic_shorti},
        {12, Mod5Mask | ShiftMask, XK_Cyrillic_SHORTI},
        {8, Mod5Mask, XK_a},  // a key without group 2 types group 1 there
        {13, 0, NoSymbol},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keymap.translate(c.keycode, c.state), c.want) << "keycode " << c.keycode << ", state " << c.state;
}

TEST(CoreKeymap, AKeycodeIsEmptyWithNoSymbolAndNoModifier) {
    CoreKeymap keymap = sampleKeymap();
    EXPECT_FALSE(keymap.isEmpty(8));
    EXPECT_TRUE(keymap.isEmpty(13));
    EXPECT_FALSE(keymap.isEmpty(15));
    // Keycodes read again later replace what was there.
    const uint32_t bound[] = {XK_oslash, XK_Oslash};
    keymap.setKeysyms(13, 1, 2, bound);
    EXPECT_FALSE(keymap.isEmpty(13));
    EXPECT_EQ(keymap.symAt(13, 1), XK_Oslash);
    EXPECT_EQ(keymap.symAt(13, 2), NoSymbol);
}

}  // namespace
}  // namespace kestrim::x11
