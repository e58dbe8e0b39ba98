#include <gtest/gtest.h>

#include "input/key_tables.h"

namespace kestrim {
namespace {

// The 83 of the main block and 31 of an extended keyboard.
TEST(KeyTables, HoldOneHundredFourteenKeyNamesAndTwelveModifierNames) {
    const KeyTables tables;
    EXPECT_EQ(tables.keyNameCount(), 114u);
    EXPECT_EQ(tables.modifierNameCount(), 12u);
}

TEST(KeyTables, LookUpWholeNamesExactly) {
    const KeyTables tables;
    const struct {
        const char* name;
        std::optional<KeyCode> code;
    } cases[] = {
        {"DELETE", 117}, {"DEL", 117},   {"BKSP", 51},     {"BACKSPACE", 51}, {"ENTER", 36},
        {"RETURN", 36},  {"=", 24},      {"-", 27},        {"'", 39},         {"\\", 42},
        {"`", 50},       {"F11", 103},   {"PGDN", 121},    {"CAPS", 57},      {"a", {}},
        {"Enter", {}},   {" A", {}},     {"+", {}},        {"_", {}},         {"WIN", {}},
        {"F13", 105},    {"F20", 90},    {"F21", {}},      {"INSERT", 114},   {"INS", 114},
        {"MENU", 110},   {"KP0", 82},    {"KP9", 92},      {"KPENTER", 76},   {"KP_ENTER", {}},
        {"VOLUMEUP", 72}, {"MUTE", 74},  {"RSHIFT", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tables.keyCode(c.name), c.code) << c.name;
}

TEST(KeyTables, MapModifierNamesToTheLeftHandKeyAndItsFlag) {
    const KeyTables tables;
    const struct {
        const char* name;
        std::optional<ModifierKey> key;
    } cases[] = {
        {"CMD", ModifierKey{55, 0x100000}},  {"WIN", ModifierKey{55, 0x100000}},
        {"LWIN", ModifierKey{55, 0x100000}}, {"META", ModifierKey{55, 0x100000}},
        {"CONTROL", ModifierKey{59, 0x40000}}, {"OPT", ModifierKey{58, 0x80000}},
        {"ALT", ModifierKey{58, 0x80000}},   {"SHIFT", ModifierKey{56, 0x20000}},
        {"cmd", {}},                         {"A", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tables.modifier(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace kestrim
