#pragma once

#include <mutex>

#include "capture/video_packets.h"

namespace kestrim {

// When the last frame went out, and when and where the pointer position was
// last sent (in a frame or a cursor report). The frame pipeline and the
// cursor loop both write it; the later writer's values stand.
//
// Threads: any. Its own lock is a leaf: nothing else is locked, sent or
// asked of the desktop while it is held.
class LastSent {
public:
    double frameSentAt() const {
        std::lock_guard guard(lock_);
        return frameSentAt_;
    }

    // A frame went out at `now` with the pointer at `cursor`; it counts as a
    // cursor report too.
    void recordFrame(double now, FramePoint cursor) {
        std::lock_guard guard(lock_);
        frameSentAt_ = now;
        cursorSentAt_ = now;
        cursor_ = cursor;
    }

    // True, and recorded as sent, when `cursor` differs from the last
    // position sent or more than `restInterval` seconds have passed since it.
    bool claimCursorReport(double now, FramePoint cursor, double restInterval) {
        std::lock_guard guard(lock_);
        if (cursor == cursor_ && !(now - cursorSentAt_ > restInterval)) return false;
        cursorSentAt_ = now;
        cursor_ = cursor;
        return true;
    }

private:
    mutable std::mutex lock_;
    double frameSentAt_ = 0;
    double cursorSentAt_ = 0;
    FramePoint cursor_{-1, -1};  // no position maps here, so the first report always goes out
};

}  // namespace kestrim
