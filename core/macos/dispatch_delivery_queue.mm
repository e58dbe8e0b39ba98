#include "core/macos/dispatch_delivery_queue.h"

namespace kestrim {
namespace macos {

DispatchDeliveryQueue::DispatchDeliveryQueue(const char* label, dispatch_qos_class_t quality)
    : queue_(dispatch_queue_create(label, dispatch_queue_attr_make_with_qos_class(DISPATCH_QUEUE_SERIAL, quality, 0))) {}

void DispatchDeliveryQueue::async(std::function<void()> item) {
    dispatch_async(queue_, ^{
        item();
    });
}

void DispatchDeliveryQueue::sync(const std::function<void()>& item) {
    const std::function<void()>* run = &item;
    dispatch_sync(queue_, ^{
        (*run)();
    });
}

}  // namespace macos

std::shared_ptr<DeliveryQueue> makeVideoQueue() {
    return std::make_shared<macos::DispatchDeliveryQueue>("com.kestrim.capture.video", QOS_CLASS_USER_INTERACTIVE);
}

}  // namespace kestrim
