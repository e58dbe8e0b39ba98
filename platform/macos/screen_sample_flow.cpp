#include "platform/macos/screen_sample_flow.h"

#include <utility>

namespace kestrim::macos {

ScreenSampleFlow::ScreenSampleFlow(Offer offer) : offer_(std::move(offer)) {}

void ScreenSampleFlow::sampleArrived(ScreenFrameStatus status, const Frame& frame, std::optional<double> shownAt,
                                     double now) {
    lastSampleAt_ = now;
    switch (status) {
    case ScreenFrameStatus::Complete:
    case ScreenFrameStatus::Started:
        pictureArrived(frame, takenAtOf(shownAt));
        break;
    case ScreenFrameStatus::Idle:
        screenUnchanged(takenAtOf(shownAt));
        break;
    default:
        showsLastPicture_ = false;
        break;
    }
}

void ScreenSampleFlow::setRefreshRate(double hertz) {
    refreshInterval_ = 1 / (hertz > 0 ? hertz : kDefaultRefreshRate);
}

std::optional<double> ScreenSampleFlow::takenAtOf(std::optional<double> shownAt) const {
    if (!shownAt) return std::nullopt;
    return *shownAt - refreshInterval_;
}

void ScreenSampleFlow::pictureArrived(const Frame& picture, std::optional<double> takenAt) {
    // A newer picture of the screen supersedes the one declined before.
    declined_.reset();
    showsLastPicture_ = picture != nullptr;
    if (!offer_(picture, CaptureSample{.takenAt = takenAt}) && picture) declined_ = Declined{picture, takenAt};
}

void ScreenSampleFlow::screenUnchanged(std::optional<double> takenAt) {
    if (declined_) {
        if (!offer_(declined_->picture, CaptureSample{.takenAt = declined_->takenAt})) return;
        declined_.reset();
    }
    // Without a stamp it could answer nothing.
    if (showsLastPicture_ && takenAt) offer_(nullptr, CaptureSample{.takenAt = takenAt, .unchanged = true});
}

void ScreenSampleFlow::streamStarted(double now) {
    lastSampleAt_ = now;
    started_ = true;
}

bool ScreenSampleFlow::stalled(double now) const {
    return started_ && now - lastSampleAt_ >= kStalledAfterSeconds;
}

}  // namespace kestrim::macos
