#include "platform/wayland/keymap.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/us_keys.h"

namespace kestrim::wayland {
namespace {

// XKB keycodes are evdev codes plus 8.
constexpr uint32_t kXkbOffset = 8;

std::string keyName(uint32_t evdevCode) { return "<K" + std::to_string(evdevCode + kXkbOffset) + ">"; }

std::string keysymName(xkb_keysym_t keysym) {
    char name[64];
    xkb_keysym_get_name(keysym, name, sizeof name);
    return name;
}

std::string keymapSource(std::span<const xkb_keysym_t> slots) {
    std::string keycodes, symbols;
    const auto addKey = [&](uint32_t code, const std::string& levels) {
        keycodes += "  " + keyName(code) + " = " + std::to_string(code + kXkbOffset) + ";\n";
        symbols += "  key " + keyName(code) + " { [ " + levels + " ] };\n";
    };
    for (const linux_common::UsKey& key : linux_common::usKeys()) {
        std::string levels = keysymName(key.plain);
        if (key.shifted != XKB_KEY_NoSymbol) levels += ", " + keysymName(key.shifted);
        addKey(key.evdevCode, levels);
    }
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != XKB_KEY_NoSymbol) addKey(slotCodes()[i], keysymName(slots[i]));
    return "xkb_keymap {\n"
           "xkb_keycodes \"kestrim\" {\n  minimum = 8;\n  maximum = 255;\n" +
           keycodes +
           "};\n"
           "xkb_types \"kestrim\" { include \"complete\" };\n"
           "xkb_compatibility \"kestrim\" { include \"complete\" };\n"
           "xkb_symbols \"kestrim\" {\n" +
           symbols +
           "  modifier_map Shift { Shift_L };\n"
           "  modifier_map Lock { Caps_Lock };\n"
           "  modifier_map Control { Control_L };\n"
           "  modifier_map Mod1 { Alt_L };\n"
           "  modifier_map Mod4 { Super_L };\n"
           "};\n"
           "};\n";
}

uint32_t maskOf(xkb_keymap* keymap, const char* modifier) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, modifier);
    return index == XKB_MOD_INVALID ? 0 : uint32_t{1} << index;
}

constexpr uint32_t kFirstSlotCode = 126;
constexpr uint32_t kLastKeycode = 255;

}  // namespace

std::span<const uint32_t> slotCodes() {
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> free;
        for (uint32_t code = kFirstSlotCode; code + kXkbOffset <= kLastKeycode; ++code) {
            const auto keys = linux_common::usKeys();
            if (std::none_of(keys.begin(), keys.end(), [code](const linux_common::UsKey& k) { return k.evdevCode == code; }))
                free.push_back(code);
        }
        return free;
    }();
    return codes;
}

std::optional<CompiledKeymap> compileKeymap(xkb_context* context, std::span<const xkb_keysym_t> slots) {
    const std::string source = keymapSource(slots);
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_string(context, source.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1),
                                                     std::free);
    if (!text) return std::nullopt;
    CompiledKeymap compiled{text.get()};
    compiled.shift = maskOf(keymap.get(), XKB_MOD_NAME_SHIFT);
    compiled.capsLock = maskOf(keymap.get(), XKB_MOD_NAME_CAPS);
    compiled.control = maskOf(keymap.get(), XKB_MOD_NAME_CTRL);
    compiled.alt = maskOf(keymap.get(), XKB_MOD_NAME_ALT);
    compiled.super = maskOf(keymap.get(), XKB_MOD_NAME_LOGO);
    return compiled;
}

}  // namespace kestrim::wayland
