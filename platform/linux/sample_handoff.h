#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/delivery_queue.h"
#include "platform/capture_service.h"
#include "platform/linux/wake_signal.h"

namespace kestrim::linux_common {

// The handoff of a grab thread's samples to its stream's output, one at a
// time. A sample is delivered only once the output has finished the one
// before, so none waits behind a slow one (it would begin late and leave too
// short a gap to the next, which a receiver throttling to the frame rate
// would drop). The delivery queue then waits until the minimum interval has
// passed since the output began the one before, so the only delay between
// that moment and the receiver's own clock reading is one timer's.
//
// A sample request cannot wait for that moment: hurry() hands the sample on
// its way to the output at once.
//
// Threads: deliver, watchFinish, dueAt, takeDeclined and hurry on the grab
// thread; the delivery queue finishes each sample and notifies the wake
// signal, which the grab thread waits on (beside its stream's own requests),
// when the sample was declined or the grab thread watches for its finish.
// Lifetime: held by the stream and by each sample in flight.
class SampleHandoff : public std::enable_shared_from_this<SampleHandoff> {
public:
    WakeSignal& wake() { return wake_; }
    // True while a sample is in flight: the wake signal is then notified when
    // it finishes. False when none is. (A grab thread that cannot grab before
    // a later moment anyway does not ask, and sleeps through the finish.)
    bool watchFinish();
    // The earliest moment the next sample may begin: the minimum interval
    // after the last sample began, or after the one in flight is due.
    double dueAt(double minimumFrameInterval) const;
    // Whether the output declined a sample since the last call.
    bool takeDeclined() { return declined_.exchange(false); }
    // The samples delivered so far that still wait for their due moment go
    // to the output now.
    void hurry();

    // Hands `sample` to `output` on `queue` at `due`, if both it and `stream`
    // are still there; `frame` holds what the sample points into until then.
    void deliver(DeliveryQueue& queue, std::weak_ptr<CaptureStream> stream, std::weak_ptr<CaptureStreamOutput> output,
                 std::shared_ptr<const void> frame, CaptureSample sample, double due);

private:
    std::atomic<double> lastBegunAt_{-1e9};  // when the output last began a sample
    std::atomic<double> lastDue_{-1e9};      // when the last sample delivered was due
    std::atomic<bool> inFlight_{false};
    // Ordered with inFlight_: the finish of a sample notifies whenever a
    // watch began before it, and a watch sees every finish before it.
    std::atomic<bool> finishWatched_{false};
    std::atomic<bool> declined_{false};
    WakeSignal wake_;

    std::mutex lock_;  // a leaf lock guarding hurries_
    std::condition_variable hurried_;
    uint64_t hurries_ = 0;  // how often hurry() was called
};

}  // namespace kestrim::linux_common
