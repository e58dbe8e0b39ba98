#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/serial_queue.h"

namespace kestrim {
namespace {

TEST(SerialQueue, RunsItemsOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue queue;
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool elsewhere = false;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            if (!queue.runsHere()) elsewhere = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.sync([] {});
    EXPECT_FALSE(queue.runsHere());
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, DestructionDropsWaitingItemsAndMayHappenInsideAnItem) {
    std::atomic<int> ran{0};
    std::promise<void> started, release;
    std::thread releaser;
    {
        SerialQueue queue;
        queue.async([&] {
            started.set_value();
            release.get_future().wait();
            ++ran;
        });
        queue.async([&] { ++ran; });
        started.get_future().wait();
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release.set_value();
        });
    }  // waits for the running item, drops the other
    releaser.join();
    EXPECT_EQ(ran.load(), 1);

    auto* owned = new SerialQueue;
    std::promise<void> destroyed;
    owned->async([&] {
        delete owned;
        destroyed.set_value();
    });
    EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace kestrim
