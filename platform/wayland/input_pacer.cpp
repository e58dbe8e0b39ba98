#include "platform/wayland/input_pacer.h"

#include <utility>

namespace kestrim::wayland {

void InputPacer::sent(int count) {
    if (notBefore_ > 0) {
        sleepUntil(std::exchange(notBefore_, 0));
        batchStartedAt_ = clock_.now();
    }
    inBatch_ += count;
    if (inBatch_ < kEventsPerBatch) return;
    connection_.roundtrip();
    sleepUntil(batchStartedAt_ + inBatch_ / kEventsPerSecond);
    inBatch_ = 0;
    batchStartedAt_ = clock_.now();
}

// Lets a way out in meanwhile; the caller's guard still holds the lock on return.
void InputPacer::sleepUntil(double time) {
    const double pause = time - clock_.now();
    if (pause <= 0) return;
    connection_.lock().unlock();
    clock_.sleepFor(pause);
    connection_.lock().lock();
}

}  // namespace kestrim::wayland
