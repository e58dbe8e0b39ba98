#include "core/serial_queue.h"

#include <future>

namespace kestrim {

SerialQueue::SerialQueue() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] { run(shared); });
    threadId_ = thread_.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->ending = true;
        shared_->items.clear();
    }
    shared_->wake.notify_one();
    if (runsHere()) {
        thread_.detach();  // the thread owns its shared part and ends after this item
    } else {
        thread_.join();
    }
}

void SerialQueue::async(std::function<void()> item) {
    // The item may destroy this queue before the wake-up below is sent, so
    // nothing of the queue object itself is touched after queueing.
    const std::shared_ptr<Shared> shared = shared_;
    {
        std::lock_guard guard(shared->lock);
        if (shared->ending) return;
        shared->items.push_back(std::move(item));
    }
    shared->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& item) {
    std::promise<void> done;
    async([&] {
        item();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock guard(shared->lock);
            shared->wake.wait(guard, [&] { return shared->ending || !shared->items.empty(); });
            if (shared->ending) return;
            item = std::move(shared->items.front());
            shared->items.pop_front();
        }
        item();
    }
}

}  // namespace kestrim
