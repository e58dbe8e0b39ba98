#include "platform/x11/pointer_tracker.h"

namespace kestrim::x11 {

std::optional<RootPoint> PointerTracker::known(double now) const {
    if (!known_ || now < knownAt_ || now - knownAt_ > trustFor_) return std::nullopt;
    return known_;
}

void PointerTracker::observed(RootPoint at, double now) {
    known_ = at;
    knownAt_ = now;
}

void PointerTracker::moved(RootPoint to, double now) {
    observed(to, now);
    lastMove_ = to;
    unchecked_ = true;
}

void PointerTracker::checkSent(uint64_t request) {
    check_ = Check{request, lastMove_};
    unchecked_ = false;
}

std::optional<uint64_t> PointerTracker::checkInFlight() const {
    if (!check_) return std::nullopt;
    return check_->request;
}

void PointerTracker::checked(std::optional<RootPoint> at) {
    if (check_ && at != check_->expected) known_.reset();
    check_.reset();
}

}  // namespace kestrim::x11
