#include "client/key_vocabulary.h"

#include <algorithm>

#include "client/nearest_names.h"
#include "client/words.h"
#include "core/key_names.h"

namespace kestrim::client {
namespace {

bool isModifier(std::string_view upper) {
    const auto names = modifierNames();
    return std::any_of(names.begin(), names.end(), [&](const ModifierName& m) { return m.name == upper; });
}

bool isKey(std::string_view upper) {
    const auto names = keyNames();
    return std::any_of(names.begin(), names.end(), [&](const KeyName& k) { return k.name == upper; });
}

ChordMistake unknownName(const std::string& piece, std::string_view chord) {
    const std::string name = asciiLowerCase(piece);
    std::string message = "unknown key name " + quoted(name);
    if (name != chord) message += " in " + quoted(chord);
    const auto nearest = nearestNames(name, keyNameList());
    if (!nearest.empty()) message += " (did you mean " + listOfAlternatives(nearest) + "?)";
    if (chord.find('_') != std::string_view::npos) message += "; \"_\" joins names as \"+\" does";
    return {message, true};
}

}  // namespace

const std::vector<std::string>& keyNameList() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        for (const auto& m : modifierNames()) names.push_back(asciiLowerCase(m.name));
        for (const auto& k : keyNames()) names.push_back(asciiLowerCase(k.name));
        return names;
    }();
    return list;
}

std::optional<ChordMistake> findChordMistake(std::string_view chord) {
    const size_t first = chord.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return ChordMistake{"the chord is empty: give keys such as ctrl+c"};
    const std::string_view trimmed = chord.substr(first, chord.find_last_not_of(" \t\r\n\v\f") - first + 1);
    const auto pieces = chordPieces(asciiUpperCase(trimmed), kMaxChordTokens + 1);
    if (pieces.empty()) return ChordMistake{quoted(chord) + " names no key"};
    if (pieces.size() > kMaxChordTokens) {
        return ChordMistake{quoted(chord) + " has more than " + std::to_string(kMaxChordTokens) +
                            " names: the agent reads only the first " + std::to_string(kMaxChordTokens)};
    }
    std::optional<std::string> mainKey;
    for (const std::string& piece : pieces) {
        if (isModifier(piece)) continue;
        if (!isKey(piece)) return unknownName(piece, trimmed);
        if (mainKey) {
            return ChordMistake{quoted(trimmed) + " names two keys, " + asciiLowerCase(*mainKey) + " and " +
                                asciiLowerCase(piece) + ": a chord presses one key, with any modifiers"};
        }
        mainKey = piece;
    }
    return std::nullopt;
}

}  // namespace kestrim::client
