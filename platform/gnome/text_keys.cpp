#include "platform/gnome/text_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/linux/keysyms.h"
#include "platform/linux/us_keys.h"

namespace kestrim::gnome {
namespace {

void tapKeysym(std::vector<TextKey>& keys, uint32_t keysym) {
    keys.push_back({TextKey::By::Keysym, keysym, true});
    keys.push_back({TextKey::By::Keysym, keysym, false});
}

// A key of the hex sequence: its keysym, or the US layout's key for it.
void tapHexKey(std::vector<TextKey>& keys, uint32_t keysym, const LayoutTypes& layoutTypes) {
    const auto usKey = linux_common::usKeyTyping(keysym);
    if (layoutTypes(keysym) || !usKey) return tapKeysym(keys, keysym);
    keys.push_back({TextKey::By::Keycode, *usKey, true});
    keys.push_back({TextKey::By::Keycode, *usKey, false});
}

void typeByCodePoint(std::vector<TextKey>& keys, char32_t codePoint, const LayoutTypes& layoutTypes) {
    const size_t first = keys.size();
    keys.push_back({TextKey::By::Keycode, KEY_LEFTCTRL, true});
    keys.push_back({TextKey::By::Keycode, KEY_LEFTSHIFT, true});
    tapHexKey(keys, XKB_KEY_u, layoutTypes);
    keys.push_back({TextKey::By::Keycode, KEY_LEFTSHIFT, false});
    keys.push_back({TextKey::By::Keycode, KEY_LEFTCTRL, false});
    constexpr char kDigits[] = "0123456789abcdef";
    bool leading = true;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (codePoint >> shift) & 0xF;
        if (leading && digit == 0 && shift > 0) continue;
        leading = false;
        tapHexKey(keys, static_cast<uint32_t>(kDigits[digit]), layoutTypes);
    }
    tapHexKey(keys, XKB_KEY_space, layoutTypes);
    for (size_t i = first; i < keys.size(); ++i) keys[i].composes = true;
    keys.back().commits = true;
}

}  // namespace

std::vector<TextKey> textKeys(std::span<const char32_t> codePoints, const LayoutTypes& layoutTypes) {
    std::vector<TextKey> keys;
    for (char32_t codePoint : codePoints) {
        const auto keysym = linux_common::keysymForCodePoint(codePoint);
        if (!keysym) continue;
        if (layoutTypes(static_cast<uint32_t>(*keysym)))
            tapKeysym(keys, static_cast<uint32_t>(*keysym));
        else
            typeByCodePoint(keys, codePoint, layoutTypes);
    }
    return keys;
}

}  // namespace kestrim::gnome
