#include "core/delivery_queue.h"
#include "core/serial_queue.h"

namespace kestrim {

std::shared_ptr<DeliveryQueue> makeVideoQueue() { return std::make_shared<SerialQueue>(); }

}  // namespace kestrim
