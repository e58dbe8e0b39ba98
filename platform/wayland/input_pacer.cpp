#include "platform/wayland/input_pacer.h"

namespace kestrim::wayland {

void InputPacer::sent(int count) {
    inBatch_ += count;
    if (inBatch_ < kEventsPerBatch) return;
    connection_.roundtrip();
    const double pause = batchStartedAt_ + inBatch_ / kEventsPerSecond - clock_.now();
    if (pause > 0) clock_.sleepFor(pause);
    inBatch_ = 0;
    batchStartedAt_ = clock_.now();
}

}  // namespace kestrim::wayland
