#include "platform/wayland/input_pacer.h"

namespace kestrim::wayland {

void InputPacer::sent(int count) {
    inBatch_ += count;
    if (inBatch_ < kEventsPerBatch) return;
    connection_.roundtrip();
    const double pause = batchStartedAt_ + inBatch_ / kEventsPerSecond - clock_.now();
    if (pause > 0) {
        // Lets a way out in meanwhile; the caller's guard still holds the lock on return.
        connection_.lock().unlock();
        clock_.sleepFor(pause);
        connection_.lock().lock();
    }
    inBatch_ = 0;
    batchStartedAt_ = clock_.now();
}

}  // namespace kestrim::wayland
