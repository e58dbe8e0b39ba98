#pragma once

#include <dispatch/dispatch.h>

#include "core/delivery_queue.h"

namespace kestrim::macos {

// A serial dispatch queue as a delivery queue. A service of this platform
// that has the system deliver onto it (a capture stream's sample handler
// queue) takes the dispatch queue itself.
//
// Lifetime: an item already queued still runs after the last reference to
// the queue is dropped.
class DispatchDeliveryQueue final : public DeliveryQueue {
public:
    DispatchDeliveryQueue(const char* label, dispatch_qos_class_t quality);

    void async(std::function<void()> item) override;
    void sync(const std::function<void()>& item) override;

    dispatch_queue_t queue() const { return queue_; }

private:
    dispatch_queue_t queue_;
};

}  // namespace kestrim::macos
