#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/delivery_queue.h"

namespace kestrim {

// A thread of its own that runs work items one at a time, in the order they
// were queued.
//
// Threads: `async` and `sync` may be called from any thread. Items run only
// on the queue's thread; `runsHere` tells an item's code where it is.
// Lifetime: destroying the queue lets the running item finish, drops the
// items not yet started and ends the thread. It may be destroyed from one of
// its own items: the thread then winds down by itself once that item returns.
class SerialQueue final : public DeliveryQueue {
public:
    SerialQueue();
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> item) override;
    // Queues `item` and waits until it has run. Never call it from the queue's
    // own thread.
    void sync(const std::function<void()>& item) override;
    bool runsHere() const { return std::this_thread::get_id() == threadId_; }

private:
    struct Shared {
        std::mutex lock;  // a leaf lock: held only to queue or take an item
        std::condition_variable wake;
        std::deque<std::function<void()>> items;
        bool ending = false;
    };
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace kestrim
