#include <gtest/gtest.h>

#include "platform/x11/spare_key_cache.h"

namespace kestrim::x11 {
namespace {

using Decision = SpareKeyCache::Decision;
constexpr double kGrace = 0.2;

// Binds and uses a slot for `keysym` at `now`, as a typed character would.
SpareSlot type(SpareKeyCache& cache, KeySym keysym, double now) {
    const Decision d = cache.slotToBind(now, false);
    EXPECT_EQ(d.kind, Decision::Bind);
    cache.bind(d.slot, keysym);
    cache.used(d.slot, now);
    return d.slot;
}

TEST(SpareKeyCache, FillsBothLevelsOfEveryKeycodeHighestFirstBeforeReusingAny) {
    SpareKeyCache cache({8, 93}, kGrace);
    EXPECT_EQ(type(cache, 0xE9, 1.0), (SpareSlot{93, 0}));
    EXPECT_EQ(type(cache, 0xEA, 1.0), (SpareSlot{93, 1}));
    EXPECT_EQ(type(cache, 0xEB, 1.0), (SpareSlot{8, 0}));
    EXPECT_EQ(type(cache, 0xEC, 1.0), (SpareSlot{8, 1}));
    EXPECT_EQ(cache.find(0xEA, false), (SpareSlot{93, 1}));
    EXPECT_EQ(cache.find(0xEA, true), std::nullopt);
    EXPECT_EQ(cache.keysymsOf(93), (std::pair<KeySym, KeySym>{0xE9, 0xEA}));
}

TEST(SpareKeyCache, RebindsTheLeastRecentlyUsedSlotOnlyAfterASyncAndTheGrace) {
    SpareKeyCache cache({8}, kGrace);
    type(cache, 0xE9, 1.0);
    type(cache, 0xEA, 1.1);
    cache.used(SpareSlot{8, 0}, 1.2);  // é again: ê is now the older

    Decision d = cache.slotToBind(1.3, false);
    EXPECT_EQ(d.kind, Decision::SyncFirst);
    cache.synced(1.35);
    d = cache.slotToBind(1.4, false);
    EXPECT_EQ(d.kind, Decision::WaitUntil);
    EXPECT_EQ(d.slot, (SpareSlot{8, 1}));
    EXPECT_DOUBLE_EQ(d.until, 1.35 + kGrace);
    d = cache.slotToBind(1.55, false);
    EXPECT_EQ(d.kind, Decision::Bind);
    EXPECT_EQ(d.slot, (SpareSlot{8, 1}));
    // A key pressed on its own needs the plain level.
    EXPECT_EQ(cache.slotToBind(1.55, true).slot, (SpareSlot{8, 0}));
}

TEST(SpareKeyCache, NeverRebindsASlotWhoseKeyIsHeld) {
    SpareKeyCache cache({8}, kGrace);
    const SpareSlot held = type(cache, 0xFFEB, 1.0);
    cache.hold(held);
    type(cache, 0xEA, 1.0);
    cache.synced(1.0);
    EXPECT_EQ(cache.slotToBind(5.0, true).kind, Decision::Exhausted);
    EXPECT_EQ(cache.slotToBind(5.0, false).slot, (SpareSlot{8, 1}));
    EXPECT_TRUE(cache.restorableKeycodes(5.0).empty());
    cache.letGo(held);
    cache.used(held, 5.0);
    cache.synced(5.0);
    EXPECT_TRUE(cache.restorableKeycodes(5.1).empty());
    EXPECT_EQ(cache.restorableKeycodes(5.25), (std::vector<uint8_t>{8}));
    cache.unbindKeycode(8);
    EXPECT_FALSE(cache.anyBound());
}

TEST(SpareKeyCache, KeepsTheSlotsOfKeycodesThatStaySpare) {
    SpareKeyCache cache({8, 93}, kGrace);
    type(cache, 0xE9, 1.0);
    type(cache, 0xEA, 1.0);
    type(cache, 0xEB, 1.0);
    const SpareKeyCache rebuilt = cache.rebuiltFor({93, 97});
    EXPECT_EQ(rebuilt.find(0xEB, false), std::nullopt);
    EXPECT_EQ(rebuilt.find(0xE9, false), (SpareSlot{93, 0}));
    EXPECT_TRUE(rebuilt.needsSync());
    EXPECT_EQ(rebuilt.slotToBind(1.0, false).slot, (SpareSlot{97, 0}));
}

}  // namespace
}  // namespace kestrim::x11
