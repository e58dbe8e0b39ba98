#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/gnome/keyboard_layout.h"
#include "platform/gnome/pointer_position.h"
#include "platform/gnome/text_keys.h"
#include "tests/support/fake_clock.h"

namespace kestrim::gnome {
namespace {

TEST(GnomePointerPosition, TheAgentsMoveHoldsUntilTheScreenCastCatchesUp) {
    test::FakeClock clock;
    PointerPosition position(clock);
    EXPECT_EQ(position.location(), std::nullopt);
    position.seen({10, 20});  // where mutter had it before any move
    EXPECT_EQ(position.location(), (Point{10, 20}));

    position.moved({959, 539});
    position.seen({10, 20});  // a frame from before the move
    EXPECT_EQ(position.location(), (Point{959, 539}));
    position.seen({958, 538});  // mutter's pixel short of it: the move stands
    EXPECT_EQ(position.location(), (Point{959, 539}));
    position.seen({400, 300});  // once confirmed, a move by hand shows at once
    EXPECT_EQ(position.location(), (Point{400, 300}));

    position.moved({100, 100});
    clock.advance(PointerPosition::kSettleSeconds / 2);
    position.seen({400, 300});
    EXPECT_EQ(position.location(), (Point{100, 100}));
    clock.advance(PointerPosition::kSettleSeconds);
    position.seen({400, 301});  // never confirmed: the screen cast wins
    EXPECT_EQ(position.location(), (Point{400, 301}));
}

using By = TextKey::By;

std::vector<TextKey> tap(By by, uint32_t code) { return {{by, code, true}, {by, code, false}}; }

// The input method's code point entry made of `keys`: all of them its own,
// the last committing the character.
std::vector<TextKey> entry(std::vector<TextKey> keys) {
    for (TextKey& key : keys) key.composes = true;
    keys.back().commits = true;
    return keys;
}

std::vector<TextKey> joined(std::initializer_list<std::vector<TextKey>> parts) {
    std::vector<TextKey> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

const std::vector<TextKey> kHexStart{{By::Keycode, KEY_LEFTCTRL, true},   {By::Keycode, KEY_LEFTSHIFT, true},
                                     {By::Keysym, XKB_KEY_u, true},       {By::Keysym, XKB_KEY_u, false},
                                     {By::Keycode, KEY_LEFTSHIFT, false}, {By::Keycode, KEY_LEFTCTRL, false}};

TEST(GnomeTextKeys, TheLayoutsCharactersGoByKeysymTheOthersByTheirCodePoint) {
    const LayoutTypes ascii = [](uint32_t keysym) { return keysym >= 0x20 && keysym < 0x7f; };
    const struct {
        std::u32string text;
        std::vector<TextKey> keys;
    } cases[] = {
        {U"aA~", joined({tap(By::Keysym, 'a'), tap(By::Keysym, 'A'), tap(By::Keysym, '~')})},
        {U"\u00e9", entry(joined({kHexStart, tap(By::Keysym, 'e'), tap(By::Keysym, '9'), tap(By::Keysym, ' ')}))},
        {U"\U0001F600", entry(joined({kHexStart, tap(By::Keysym, '1'), tap(By::Keysym, 'f'), tap(By::Keysym, '6'),
                                       tap(By::Keysym, '0'), tap(By::Keysym, '0'), tap(By::Keysym, ' ')}))},
        {U"\u0416",  // leading zeros left out
         entry(joined({kHexStart, tap(By::Keysym, '4'), tap(By::Keysym, '1'), tap(By::Keysym, '6'), tap(By::Keysym, ' ')}))},
        {U"\a\U0010FFFFb", tap(By::Keysym, 'b')},  // no key types a bell or a noncharacter
        {U"\t", tap(By::Keysym, XKB_KEY_Tab)},      // what the layout has, not only characters
    };
    for (const auto& c : cases) {
        const std::vector<char32_t> codePoints(c.text.begin(), c.text.end());
        EXPECT_EQ(textKeys(codePoints, [&](uint32_t keysym) { return ascii(keysym) || keysym == XKB_KEY_Tab; }),
                  c.keys);
    }
}

// A layout without Latin letters still reaches the input method, through
// the US layout's keys for U and the hex letters.
TEST(GnomeTextKeys, HexKeysTheLayoutLacksGoOnTheUsKeys) {
    const LayoutTypes digitsOnly = [](uint32_t keysym) { return (keysym >= '0' && keysym <= '9') || keysym == ' '; };
    const std::vector<char32_t> zhong{0x4e2d};
    const std::vector<TextKey> expected = entry(joined({
        {{By::Keycode, KEY_LEFTCTRL, true}, {By::Keycode, KEY_LEFTSHIFT, true}},
        tap(By::Keycode, KEY_U),
        {{By::Keycode, KEY_LEFTSHIFT, false}, {By::Keycode, KEY_LEFTCTRL, false}},
        tap(By::Keysym, '4'),
        tap(By::Keycode, KEY_E),
        tap(By::Keysym, '2'),
        tap(By::Keycode, KEY_D),
        tap(By::Keysym, ' '),
    }));
    EXPECT_EQ(textKeys(zhong, digitsOnly), expected);
}

// Which keysyms mutter finds a key for, from the keymaps of real layouts.
TEST(GnomeKeyboardLayout, KeysymsOfEveryGroupAtTheLevelsShiftAndAltGrReach) {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                      xkb_context_unref);
    ASSERT_TRUE(context);
    const auto typed = [&](const char* layouts) {
        xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        EXPECT_TRUE(keymap) << layouts;
        auto keysyms = keymap ? keysymsTypedInEveryGroup(keymap) : std::unordered_set<uint32_t>{};
        xkb_keymap_unref(keymap);
        return keysyms;
    };
    const auto us = typed("us");
    for (uint32_t keysym : {XKB_KEY_a, XKB_KEY_A, XKB_KEY_exclam, XKB_KEY_asciitilde, XKB_KEY_space, XKB_KEY_Return})
        EXPECT_TRUE(us.contains(keysym)) << keysym;
    EXPECT_FALSE(us.contains(XKB_KEY_eacute));
    const auto french = typed("fr");
    EXPECT_TRUE(french.contains(XKB_KEY_eacute));  // alone
    EXPECT_TRUE(french.contains(XKB_KEY_at));      // with AltGr
    EXPECT_TRUE(french.contains(XKB_KEY_1));       // with Shift
    // Two groups: only what both type, whichever is current.
    const auto latinAndCyrillic = typed("us,ru");
    EXPECT_TRUE(latinAndCyrillic.contains(XKB_KEY_1));
    EXPECT_FALSE(latinAndCyrillic.contains(XKB_KEY_a));
    EXPECT_FALSE(latinAndCyrillic.contains(XKB_KEY_Cyrillic_a));
}

}  // namespace
}  // namespace kestrim::gnome
