#include <gtest/gtest.h>

#include <cstdio>

#include "core/base64.h"
#include "tests/input/posted_events.h"

namespace kestrim::test {
namespace {

struct KeyEvent {
    unsigned code = 0;
    bool down = false;
    std::optional<EventFlags> flags;
    bool text = false;
};

std::optional<KeyEvent> keyEventOf(const std::string& described) {
    KeyEvent key;
    char state[8] = {};
    unsigned long long flags = 0;
    if (std::sscanf(described.c_str(), "key %u %7s flags=0x%llx", &key.code, state, &flags) == 3) {
        key.flags = flags;
    } else if (std::sscanf(described.c_str(), "key %u %7s", &key.code, state) != 2) {
        return std::nullopt;
    }
    key.down = std::string_view(state) == "down";
    key.text = described.find(" text=[") != std::string::npos;
    return key;
}

EventFlags flagOfModifier(unsigned code) {
    switch (code) {
    case 55: return kFlagCommand;
    case 56: return kFlagShift;
    case 58: return kFlagAlternate;
    case 59: return kFlagControl;
    default: return 0;
    }
}

// A synthetic event whose flags are left unset takes on the modifiers the
// system believes down, so a text typed after K|cmd+l could fire Command
// shortcuts, and a modifier's own release could report it held.
TEST(KeyFlags, EveryKeyEventSetsItsFlagsAndNoReleaseCarriesItsOwnModifier) {
    SimAgent sim;
    bool cutShort = false;
    sim.desktop().observePosts([&](const std::string& event) {
        if (cutShort || event.rfind("key 58 down", 0) != 0) return;
        cutShort = true;  // a way out in the middle of a chord
        sim.execute("RELEASE_ALL");
    });
    for (const char* line : {"K|cmd+shift+4", "K|cmd+l", "K|ctrl+alt+del", "K|shift"}) sim.execute(line);
    sim.execute("T|" + base64::encode("ab\tc\nd"));
    ASSERT_TRUE(cutShort);

    size_t keyEvents = 0;
    for (const std::string& described : sim.desktop().posted()) {
        const auto key = keyEventOf(described);
        if (!key) continue;
        ++keyEvents;
        ASSERT_TRUE(key->flags) << described;
        if (!key->down) {
            EXPECT_EQ(*key->flags & flagOfModifier(key->code), 0u) << described;
        }
        if (key->text) {
            EXPECT_EQ(*key->flags, 0u) << described;
        }
    }
    EXPECT_GT(keyEvents, 20u);
}

}  // namespace
}  // namespace kestrim::test
