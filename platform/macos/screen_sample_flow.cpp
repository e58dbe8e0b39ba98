#include "platform/macos/screen_sample_flow.h"

#include <utility>

namespace kestrim::macos {

ScreenSampleFlow::ScreenSampleFlow(Offer offer) : offer_(std::move(offer)) {}

void ScreenSampleFlow::sampleArrived(ScreenFrameStatus status, const Frame& frame, double now) {
    lastSampleAt_ = now;
    switch (status) {
    case ScreenFrameStatus::Complete:
    case ScreenFrameStatus::Started:
        // A newer picture of the screen supersedes the one declined before.
        declined_.reset();
        if (!offer_(frame) && frame) declined_ = frame;
        break;
    case ScreenFrameStatus::Idle:
        if (declined_ && offer_(declined_)) declined_.reset();
        break;
    default:
        break;
    }
}

void ScreenSampleFlow::streamStarted(double now) {
    lastSampleAt_ = now;
    started_ = true;
}

bool ScreenSampleFlow::stalled(double now) const {
    return started_ && now - lastSampleAt_ >= kStalledAfterSeconds;
}

}  // namespace kestrim::macos
