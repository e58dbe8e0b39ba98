#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "input/input_gate.h"
#include "platform/sim/sim_desktop.h"

namespace kestrim::test {
namespace {

void postKey(Desktop& desktop, KeyCode code) { desktop.post(*desktop.createKeyboardEvent(code, true)); }

// A post that is still running when the gate closes ends first; nothing gets
// through after it.
TEST(InputGate, ClosingWaitsForThePostInFlightThenDropsEveryLaterPost) {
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
    postKey(gate, 3);
    const auto posted = desktop.posted();
    EXPECT_EQ(posted.front(), "key 1 down");
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "key 3 down"), 0);
}

}  // namespace
}  // namespace kestrim::test
