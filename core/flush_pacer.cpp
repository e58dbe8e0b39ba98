#include "core/flush_pacer.h"

namespace kestrim {

bool FlushPacer::afterCommand(bool lineWaiting) {
    if (!lineWaiting) {
        holdingSince_.reset();
        return true;
    }
    const double now = clock_.now();
    if (!holdingSince_) holdingSince_ = now;
    if (now - *holdingSince_ < maxHold_) return false;
    holdingSince_.reset();
    return true;
}

}  // namespace kestrim
