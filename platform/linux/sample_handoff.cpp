#include "platform/linux/sample_handoff.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/clock.h"

namespace kestrim::linux_common {
namespace {

// A sample is handed over no sooner than this after the minimum interval has
// passed since the output began the one before: the output reads its clock
// a moment after it begins.
constexpr double kPacingMargin = 0.0001;

}  // namespace

bool SampleHandoff::watchFinish() {
    finishWatched_.store(true);
    if (inFlight_.load()) return true;
    // Only this thread delivers, so no sample can start before the next watch.
    finishWatched_.store(false);
    return false;
}

double SampleHandoff::dueAt(double minimumFrameInterval) const {
    return std::max(lastBegunAt_.load(), lastDue_.load()) + minimumFrameInterval + kPacingMargin;
}

void SampleHandoff::hurry() {
    {
        std::lock_guard guard(lock_);
        ++hurries_;
    }
    hurried_.notify_all();
}

void SampleHandoff::deliver(DeliveryQueue& queue, std::weak_ptr<CaptureStream> stream,
                            std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<const void> frame,
                            CaptureSample sample, double due) {
    lastDue_.store(due);
    inFlight_.store(true);
    uint64_t hurries = 0;
    {
        std::lock_guard guard(lock_);
        hurries = hurries_;
    }
    queue.async([self = shared_from_this(), stream = std::move(stream), output = std::move(output),
                 frame = std::move(frame), sample, due, hurries] {
        SystemClock clock;
        {
            std::unique_lock guard(self->lock_);
            self->hurried_.wait_for(guard, std::chrono::duration<double>(std::max(due - clock.now(), 0.0)),
                                    [&] { return self->hurries_ != hurries; });
        }
        const auto source = stream.lock();
        const auto receiver = output.lock();
        self->lastBegunAt_.store(clock.now());
        const bool declined = source && receiver && !receiver->didOutputSample(*source, sample);
        if (declined) self->declined_.store(true);
        self->inFlight_.store(false);
        // A declined sample must be grabbed again, whoever watches.
        if (self->finishWatched_.exchange(false) || declined) self->wake_.notify();
    });
}

}  // namespace kestrim::linux_common
