#include "platform/linux/us_keys.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

#include "platform/linux/keysyms.h"

namespace kestrim::linux_common {
namespace {

constexpr std::array<UsKey, 108> kUsKeys{{
    {KEY_A, XKB_KEY_a, XKB_KEY_A},
    {KEY_B, XKB_KEY_b, XKB_KEY_B},
    {KEY_C, XKB_KEY_c, XKB_KEY_C},
    {KEY_D, XKB_KEY_d, XKB_KEY_D},
    {KEY_E, XKB_KEY_e, XKB_KEY_E},
    {KEY_F, XKB_KEY_f, XKB_KEY_F},
    {KEY_G, XKB_KEY_g, XKB_KEY_G},
    {KEY_H, XKB_KEY_h, XKB_KEY_H},
    {KEY_I, XKB_KEY_i, XKB_KEY_I},
    {KEY_J, XKB_KEY_j, XKB_KEY_J},
    {KEY_K, XKB_KEY_k, XKB_KEY_K},
    {KEY_L, XKB_KEY_l, XKB_KEY_L},
    {KEY_M, XKB_KEY_m, XKB_KEY_M},
    {KEY_N, XKB_KEY_n, XKB_KEY_N},
    {KEY_O, XKB_KEY_o, XKB_KEY_O},
    {KEY_P, XKB_KEY_p, XKB_KEY_P},
    {KEY_Q, XKB_KEY_q, XKB_KEY_Q},
    {KEY_R, XKB_KEY_r, XKB_KEY_R},
    {KEY_S, XKB_KEY_s, XKB_KEY_S},
    {KEY_T, XKB_KEY_t, XKB_KEY_T},
    {KEY_U, XKB_KEY_u, XKB_KEY_U},
    {KEY_V, XKB_KEY_v, XKB_KEY_V},
    {KEY_W, XKB_KEY_w, XKB_KEY_W},
    {KEY_X, XKB_KEY_x, XKB_KEY_X},
    {KEY_Y, XKB_KEY_y, XKB_KEY_Y},
    {KEY_Z, XKB_KEY_z, XKB_KEY_Z},
    {KEY_1, XKB_KEY_1, XKB_KEY_exclam},
    {KEY_2, XKB_KEY_2, XKB_KEY_at},
    {KEY_3, XKB_KEY_3, XKB_KEY_numbersign},
    {KEY_4, XKB_KEY_4, XKB_KEY_dollar},
    {KEY_5, XKB_KEY_5, XKB_KEY_percent},
    {KEY_6, XKB_KEY_6, XKB_KEY_asciicircum},
    {KEY_7, XKB_KEY_7, XKB_KEY_ampersand},
    {KEY_8, XKB_KEY_8, XKB_KEY_asterisk},
    {KEY_9, XKB_KEY_9, XKB_KEY_parenleft},
    {KEY_0, XKB_KEY_0, XKB_KEY_parenright},
    {KEY_MINUS, XKB_KEY_minus, XKB_KEY_underscore},
    {KEY_EQUAL, XKB_KEY_equal, XKB_KEY_plus},
    {KEY_LEFTBRACE, XKB_KEY_bracketleft, XKB_KEY_braceleft},
    {KEY_RIGHTBRACE, XKB_KEY_bracketright, XKB_KEY_braceright},
    {KEY_SEMICOLON, XKB_KEY_semicolon, XKB_KEY_colon},
    {KEY_APOSTROPHE, XKB_KEY_apostrophe, XKB_KEY_quotedbl},
    {KEY_GRAVE, XKB_KEY_grave, XKB_KEY_asciitilde},
    {KEY_BACKSLASH, XKB_KEY_backslash, XKB_KEY_bar},
    {KEY_COMMA, XKB_KEY_comma, XKB_KEY_less},
    {KEY_DOT, XKB_KEY_period, XKB_KEY_greater},
    {KEY_SLASH, XKB_KEY_slash, XKB_KEY_question},
    {KEY_SPACE, XKB_KEY_space},
    {KEY_ENTER, XKB_KEY_Return},
    {KEY_TAB, XKB_KEY_Tab, XKB_KEY_ISO_Left_Tab},
    {KEY_BACKSPACE, XKB_KEY_BackSpace},
    {KEY_ESC, XKB_KEY_Escape},
    {KEY_LEFTMETA, XKB_KEY_Super_L},
    {KEY_LEFTSHIFT, XKB_KEY_Shift_L},
    {KEY_CAPSLOCK, XKB_KEY_Caps_Lock},
    {KEY_LEFTALT, XKB_KEY_Alt_L},
    {KEY_LEFTCTRL, XKB_KEY_Control_L},
    {KEY_F1, XKB_KEY_F1},
    {KEY_F2, XKB_KEY_F2},
    {KEY_F3, XKB_KEY_F3},
    {KEY_F4, XKB_KEY_F4},
    {KEY_F5, XKB_KEY_F5},
    {KEY_F6, XKB_KEY_F6},
    {KEY_F7, XKB_KEY_F7},
    {KEY_F8, XKB_KEY_F8},
    {KEY_F9, XKB_KEY_F9},
    {KEY_F10, XKB_KEY_F10},
    {KEY_F11, XKB_KEY_F11},
    {KEY_F12, XKB_KEY_F12},
    {KEY_HOME, XKB_KEY_Home},
    {KEY_PAGEUP, XKB_KEY_Prior},
    {KEY_DELETE, XKB_KEY_Delete},
    {KEY_END, XKB_KEY_End},
    {KEY_PAGEDOWN, XKB_KEY_Next},
    {KEY_LEFT, XKB_KEY_Left},
    {KEY_RIGHT, XKB_KEY_Right},
    {KEY_DOWN, XKB_KEY_Down},
    {KEY_UP, XKB_KEY_Up},
    {KEY_INSERT, XKB_KEY_Insert},
    {KEY_COMPOSE, XKB_KEY_Menu},
    {KEY_F13, XKB_KEY_F13},
    {KEY_F14, XKB_KEY_F14},
    {KEY_F15, XKB_KEY_F15},
    {KEY_F16, XKB_KEY_F16},
    {KEY_F17, XKB_KEY_F17},
    {KEY_F18, XKB_KEY_F18},
    {KEY_F19, XKB_KEY_F19},
    {KEY_F20, XKB_KEY_F20},
    {KEY_KP0, XKB_KEY_KP_0},
    {KEY_KP1, XKB_KEY_KP_1},
    {KEY_KP2, XKB_KEY_KP_2},
    {KEY_KP3, XKB_KEY_KP_3},
    {KEY_KP4, XKB_KEY_KP_4},
    {KEY_KP5, XKB_KEY_KP_5},
    {KEY_KP6, XKB_KEY_KP_6},
    {KEY_KP7, XKB_KEY_KP_7},
    {KEY_KP8, XKB_KEY_KP_8},
    {KEY_KP9, XKB_KEY_KP_9},
    {KEY_KPDOT, XKB_KEY_KP_Decimal},
    {KEY_KPASTERISK, XKB_KEY_KP_Multiply},
    {KEY_KPPLUS, XKB_KEY_KP_Add},
    {KEY_KPSLASH, XKB_KEY_KP_Divide},
    {KEY_KPENTER, XKB_KEY_KP_Enter},
    {KEY_KPMINUS, XKB_KEY_KP_Subtract},
    {KEY_KPEQUAL, XKB_KEY_KP_Equal},
    {KEY_VOLUMEUP, XKB_KEY_XF86AudioRaiseVolume},
    {KEY_VOLUMEDOWN, XKB_KEY_XF86AudioLowerVolume},
    {KEY_MUTE, XKB_KEY_XF86AudioMute},
}};

}  // namespace

std::span<const UsKey> usKeys() { return kUsKeys; }

std::optional<uint32_t> usKeyTyping(xkb_keysym_t keysym) {
    const auto it =
        std::find_if(kUsKeys.begin(), kUsKeys.end(), [keysym](const UsKey& k) { return k.plain == keysym; });
    if (it == kUsKeys.end()) return std::nullopt;
    return it->evdevCode;
}

std::optional<uint32_t> usKeyOfKeyCode(KeyCode code) {
    const auto keysym = keysymForKeyCode(code);
    return keysym ? usKeyTyping(static_cast<xkb_keysym_t>(*keysym)) : std::nullopt;
}

}  // namespace kestrim::linux_common
