#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/limits.h"
#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

std::string typeLine(std::string_view text) { return "T|" + base64::encode(text); }

// One chunk: a key-down and a key-up of key 0 carrying the same units, and no modifier flag.
Events chunk(const std::string& units) {
    return {"key 0 down flags=0x0 text=[" + units + "]", "key 0 up flags=0x0 text=[" + units + "]"};
}
Events press(int code) {
    return {"key " + std::to_string(code) + " down flags=0x0", "key " + std::to_string(code) + " up flags=0x0"};
}

Events concat(std::initializer_list<Events> parts) {
    Events all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string letterUnits(size_t count) {
    std::string units;
    for (size_t i = 0; i < count; ++i) units += i ? " 0061" : "0061";
    return units;
}

TEST(TextTyping, GathersTextIntoChunksAndPressesControlKeysInOrder) {
    const struct {
        std::string name;
        std::string text;
        Events events;
    } cases[] = {
        {"45 letters", std::string(45, 'a'),
         concat({chunk(letterUnits(20)), chunk(letterUnits(20)), chunk(letterUnits(5))})},
        {"a surrogate pair is never split", std::string(19, 'a') + "\U0001F600",
         concat({chunk(letterUnits(19)), chunk("D83D DE00")})},
        {"CR LF is Enter twice", "Hi\r\n", concat({chunk("0048 0069"), press(36), press(36)})},
        {"tab between words", "ab\tc", concat({chunk("0061 0062"), press(48), chunk("0063")})},
        {"backspace", "a\bb", concat({chunk("0061"), press(51), chunk("0062")})},
        {"a lone line feed", "\n", press(36)},
        {"other controls are text", "\f\v\x1B\x7F", chunk("000C 000B 001B 007F")},
        {"NUL is text", std::string("x\0y", 3), chunk("0078 0000 0079")},
        {"combining marks are their own scalars", "e\u0301\u00E9", chunk("0065 0301 00E9")},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(postedBy({typeLine(c.text)}), c.events) << c.name;
}

TEST(TextTyping, IgnoresPayloadsThatAreTooLongMalformedOrNotUtf8) {
    const std::string maxText(kMaxTypeBytes, 'a');
    const std::string encodedMax = base64::encode(maxText);
    const struct {
        std::string name;
        std::string line;
        bool typed;
    } cases[] = {
        {"at the decoded limit", "T|" + encodedMax, true},
        {"one byte over the decoded limit", typeLine(maxText + "a"), false},
        {"87390 bytes, refused before decoding", "T|" + std::string(87390, 'A'), false},
        {"a space inside", "T|YW Jj", false},
        {"a space at the start", "T| YWJj", false},
        {"outside the alphabet", "T|YW-j", false},
        {"missing padding", "T|YQ", false},
        {"not UTF-8", "T|/w==", false},
        {"a lone surrogate in UTF-8", "T|" + base64::encode("\xED\xA0\x80"), false},
        {"no payload field", "T", false},
        {"trailing blanks go with the line", typeLine("ab") + "  ", true},
        {"further fields ignored", typeLine("ab") + "|zzz", true},
    };
    for (const auto& c : cases) EXPECT_EQ(!postedBy({c.line}).empty(), c.typed) << c.name;
}

// Between a chunk's key-down and key-up its key is held, as a chord's is, so a
// way out in between lifts it.
TEST(TextTyping, HoldsTheTextKeyForTheTimeOfEachChunk) {
    SimAgent sim;
    std::vector<std::vector<KeyCode>> heldAtEachPost;
    sim.desktop().observePosts(
        [&](const std::string&) { heldAtEachPost.push_back(sim.agent().state().heldInput().keys); });
    sim.execute(typeLine("ab"));
    EXPECT_EQ(heldAtEachPost, (std::vector<std::vector<KeyCode>>{{0}, {0}}));
    EXPECT_TRUE(sim.agent().state().heldInput().keys.empty());
}

TEST(TextTyping, ALostChunkDoesNotStopTheRest) {
    SimAgent sim;
    int created = 0;
    // The second chunk's key-up cannot be created.
    sim.desktop().refuseEvents([&](const InputEvent& e) { return e.keyCode == 0 && ++created == 4; });
    sim.execute(typeLine(std::string(25, 'a') + "\n" + "b"));
    EXPECT_EQ(sim.desktop().posted(), concat({chunk(letterUnits(20)), press(36), chunk("0062")}));
    EXPECT_TRUE(sim.agent().state().heldInput().keys.empty());
}

}  // namespace
}  // namespace kestrim::test
