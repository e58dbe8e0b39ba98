#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/gnome/frame_moments.h"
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

// A frame's pixels were taken a refresh before mutter stamped it; a stamp
// that cannot be on the agent's clock gives way to the arrival, less the
// longest a frame may take to come.
TEST(GnomeFrameMoments, AFrameIsStampedFromItsHeaderOrElseItsArrival) {
    const double arrived = 100.0;
    const struct {
        std::optional<double> stamp;
        double takenAt;
    } cases[] = {
        {99.99, 99.99 - kComposeSeconds},
        {arrived, arrived - kComposeSeconds},
        {40.0, 40.0 - kComposeSeconds},  // early is safe: answers no request
        {arrived + 0.001, arrived - kInFlightSeconds - kComposeSeconds},
        {1.7e9, arrived - kInFlightSeconds - kComposeSeconds},  // another clock's
        {std::nullopt, arrived - kInFlightSeconds - kComposeSeconds},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(frameTakenAt(c.stamp, arrived), c.takenAt) << c.stamp.value_or(-1);
}

// A request on a still screen is answered once mutter answered a call made
// after it and a frame on its way would have come, stamped when the call
// went out; never while the newest frame waits for the output.
TEST(GnomeStillScreen, ARequestIsAnsweredOnceMutterRanAndNothingCanBeOnItsWay) {
    StillScreenCheck check;
    EXPECT_FALSE(check.wantsCall());
    check.requested(10.0);
    ASSERT_TRUE(check.wantsCall());
    check.callSent(10.001);
    EXPECT_FALSE(check.wantsCall());
    EXPECT_EQ(check.take(99, true), std::nullopt);  // nothing answered yet
    check.callAnswered(10.002);
    EXPECT_EQ(check.nextDue(), 10.002 + kInFlightSeconds);
    EXPECT_EQ(check.take(10.002 + kInFlightSeconds / 2, true), std::nullopt);
    EXPECT_EQ(check.take(10.1, false), std::nullopt);  // the newest frame is not the output's yet
    EXPECT_EQ(check.take(10.1, true), 10.001);
    EXPECT_EQ(check.take(10.2, true), std::nullopt);  // once
    EXPECT_EQ(check.nextDue(), std::nullopt);
    EXPECT_FALSE(check.wantsCall());
}

// Requests made while a call is out need a call of their own; several
// answered calls due at once give the latest stamp.
TEST(GnomeStillScreen, RequestsAfterTheCallWaitForTheNext) {
    StillScreenCheck check;
    check.requested(1.0);
    check.callSent(1.0);
    check.requested(1.01);
    EXPECT_FALSE(check.wantsCall());  // one call at a time
    check.callAnswered(1.02);
    ASSERT_TRUE(check.wantsCall());
    check.callSent(1.03);
    check.callAnswered(1.04);
    EXPECT_EQ(check.take(1.02 + kInFlightSeconds, true), 1.0);
    EXPECT_EQ(check.take(2.0, true), 1.03);

    // A call that fails drops the requests it covered: mutter is gone.
    check.requested(3.0);
    check.callSent(3.0);
    check.callFailed();
    EXPECT_FALSE(check.wantsCall());
    EXPECT_EQ(check.nextDue(), std::nullopt);
    check.requested(4.0);
    EXPECT_TRUE(check.wantsCall());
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
