#pragma once

#include <functional>
#include <memory>

namespace kestrim {

// A serial queue onto which a desktop service hands work: items run one at a
// time, in the order they were queued, never on the thread that queued them.
//
// Threads: `async` and `sync` may be called from any thread but one running
// an item of this queue.
class DeliveryQueue {
public:
    virtual ~DeliveryQueue() = default;

    virtual void async(std::function<void()> item) = 0;
    // Queues `item` and waits until it has run.
    virtual void sync(const std::function<void()>& item) = 0;
};

// The queue the capture stream delivers samples on, so that the frame
// pipeline handles one at a time. The build picks the kind: a thread of its
// own, or on macOS a serial dispatch queue of user-interactive quality of
// service, labelled "com.kestrim.capture.video", which the capture service
// hands to the system as the stream's sample handler queue.
std::shared_ptr<DeliveryQueue> makeVideoQueue();

}  // namespace kestrim
