#include <gtest/gtest.h>

#include "client/key_vocabulary.h"
#include "client/nearest_names.h"
#include "input/key_chord.h"

namespace kestrim::client {
namespace {

// What the agent presses for a chord the check lets through: every name it
// was given, so nothing is skipped without a word.
size_t namesPressed(std::string_view chord) {
    static const KeyTables tables;
    const KeyChord parsed = parseKeyChord(tables, chord);
    return parsed.modifiers.size() + (parsed.mainKey ? 1 : 0);
}

TEST(KeyVocabulary, LetsThroughWhatTheAgentPressesWhole) {
    const struct {
        const char* chord;
        size_t names;
    } cases[] = {
        {"ctrl+c", 2},     {" Ctrl+Shift+T ", 3}, {"F5", 1},     {"cmd+shift+4", 3}, {"alt_tab", 2},
        {"Win+D", 1},      {"ctrl+alt+del", 3},   {"shift", 1},  {"CMD++", 1},       {"ctrl+=", 2},
        {"PageUp", 1},     {"bksp", 1},           {"'", 1},      {"ctrl+`", 2},      {"ctrl_alt_delete", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findChordMistake(c.chord), std::nullopt) << c.chord;
        EXPECT_EQ(namesPressed(c.chord), c.names) << c.chord;
    }
    // Every name of the agent's, written as people write it.
    for (const auto& name : keyNameList()) EXPECT_EQ(findChordMistake(name), std::nullopt) << name;
}

TEST(KeyVocabulary, NamesWhatTheAgentWouldSkipOrPressOtherwise) {
    const struct {
        const char* chord;
        const char* says;
    } cases[] = {
        {"ctrl+nonsense", "unknown key name \"nonsense\" in \"ctrl+nonsense\""},
        {"ctlr+c", "\"ctlr\" in \"ctlr+c\" (did you mean ctrl?)"},
        {"retrun", "unknown key name \"retrun\" (did you mean return?)"},
        {"ctrl+page_up", "\"page\" in \"ctrl+page_up\" (did you mean pageup, pagedown or space?); \"_\" joins"},
        {"cmd + a", "unknown key name \"cmd \""},
        {"ctrl+\u0131", "unknown key name \"\u0131\""},  // compared in ASCII, though the agent upper-cases it to I
        {"F21", "unknown key name \"f21\""},
        {"a+b", "\"a+b\" names two keys, a and b"},
        {"", "the chord is empty"},
        {" \t", "the chord is empty"},
        {"++", "\"++\" names no key"},
        {"ctrl+shift+alt+cmd+win+a+b", "has more than 6 names"},
    };
    for (const auto& c : cases) {
        const auto mistake = findChordMistake(c.chord);
        ASSERT_TRUE(mistake) << c.chord;
        EXPECT_NE(mistake->message.find(c.says), std::string::npos) << mistake->message;
    }
    EXPECT_TRUE(findChordMistake("ctrl+nonsense")->unknownName);
    EXPECT_FALSE(findChordMistake("a+b")->unknownName);
}

TEST(NearestNames, OfferOnlyNamesASlipOrTwoAwayNearestFirst) {
    const std::vector<std::string> names = {"left", "right", "middle", "center", "return", "pageup", "pagedown"};
    const struct {
        const char* word;
        std::vector<std::string> nearest;
    } cases[] = {
        {"rigth", {"right"}},                 // two letters swapped
        {"RIHT", {"right"}},                  // one lost, any case
        {"lfet", {"left"}},
        {"midle", {"middle"}},
        {"page", {"pageup", "pagedown"}},     // the word a name begins with
        {"sideways", {}},                     // nothing near: no hint at all
        {"x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestNames(c.word, names), c.nearest) << c.word;
}

}  // namespace
}  // namespace kestrim::client
