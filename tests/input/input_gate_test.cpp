#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "input/input_gate.h"
#include "platform/sim/sim_desktop.h"

namespace kestrim::test {
namespace {

void postKey(Desktop& desktop, KeyCode code) { desktop.post(*desktop.createKeyboardEvent(code, true)); }

// A post that is still running when the gate closes ends first; after it
// only releases get through.
TEST(InputGate, ClosingWaitsForThePostInFlightThenLetsOnlyReleasesThrough) {
    SimDesktop desktop;
    InputGate gate(desktop);
    std::promise<void> inPost;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    desktop.observePosts([&](const std::string& event) {
        if (event != "key 1 down") return;
        inPost.set_value();
        released.wait();
    });
    std::thread poster([&] { postKey(gate, 1); });
    inPost.get_future().wait();

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        gate.close();
        closed = true;
    });
    // Probes go through until the gate has begun to close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t before = 0;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the gate never closed";
        before = desktop.posted().size();
        postKey(gate, 2);
    } while (desktop.posted().size() != before);
    EXPECT_FALSE(closed) << "closed while a post was in flight";

    letGo.set_value();
    poster.join();
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(desktop.posted().front(), "key 1 down");

    // Only releases get through now.
    desktop.clearRecords();
    postKey(gate, 3);
    gate.post(*gate.createKeyboardEvent(3, false));
    gate.post(*gate.createMouseEvent(MouseEventType::RightMouseDown, Point{1, 2}, kRightButton));
    gate.post(*gate.createMouseEvent(MouseEventType::RightMouseUp, Point{1, 2}, kRightButton));
    gate.post(*gate.createMouseEvent(MouseEventType::MouseMoved, Point{3, 4}, kLeftButton));
    gate.post(*gate.createScrollEvent(-30, 0, 0));
    EXPECT_EQ(desktop.posted(), (std::vector<std::string>{"key 3 up", "mouse 4 (1,2) button=1"}));
}

}  // namespace
}  // namespace kestrim::test
