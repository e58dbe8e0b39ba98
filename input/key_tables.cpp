#include "input/key_tables.h"

namespace kestrim {
namespace {

template <typename Map, typename Key>
auto find(const Map& map, Key name) -> std::optional<typename Map::mapped_type> {
    const auto it = map.find(std::string(name));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

KeyTables::KeyTables() {
    for (const auto& row : keyNames()) keys_.emplace(row.name, row.code);
    for (const auto& row : modifierNames()) modifiers_.emplace(row.name, row.key);
}

std::optional<KeyCode> KeyTables::keyCode(std::string_view name) const { return find(keys_, name); }

std::optional<ModifierKey> KeyTables::modifier(std::string_view name) const { return find(modifiers_, name); }

std::optional<EventFlags> KeyTables::modifierFlag(KeyCode code) const {
    for (const auto& row : modifierNames())
        if (row.key.code == code) return row.key.flag;
    return std::nullopt;
}

}  // namespace kestrim
