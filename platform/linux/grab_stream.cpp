#include "platform/linux/grab_stream.h"

#include <poll.h>

#include <cmath>

namespace kestrim::linux_common {
namespace {

timespec timespecOf(double seconds) {
    const double whole = std::floor(seconds);
    return timespec{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

}  // namespace

GrabStream::GrabStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                       const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate)
    : captureThread_(std::move(captureThread)),
      displayId_(displayId),
      delegate_(std::move(delegate)),
      handoff_(std::make_shared<SampleHandoff>()),
      configuration_(configuration) {}

// The backend's destructor has halted the loop already; this is for a
// stream whose backend failed before it could.
GrabStream::~GrabStream() { halt(); }

bool GrabStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) {
    if (!queue) return false;
    std::lock_guard guard(lock_);
    output_ = std::move(output);
    queue_ = std::move(queue);
    return true;
}

void GrabStream::start(CaptureCompletion completion) {
    captureThread_->async([self = shared_from_this(), completion = std::move(completion)] {
        StreamConfiguration configuration;
        {
            std::lock_guard guard(self->lock_);
            if (self->stopping_ || self->grabThread_.joinable()) {
                completion(CaptureError{"the stream was already started"});
                return;
            }
            configuration = self->configuration_;
            self->appliedVersion_ = self->configurationVersion_;
        }
        completion(self->launch(configuration));
    });
}

void GrabStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
    std::optional<CaptureError> error;
    if (configuration.width <= 0 || configuration.height <= 0 || !(configuration.minimumFrameInterval >= 0)) {
        error = CaptureError{"invalid configuration"};
    } else {
        std::lock_guard guard(lock_);
        configuration_ = configuration;
        ++configurationVersion_;
    }
    handoff_->wake().notify();
    captureThread_->async([error, completion = std::move(completion)] { completion(error); });
}

void GrabStream::stop(CaptureCompletion completion) {
    captureThread_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->halt();
        completion(std::nullopt);
    });
}

void GrabStream::requestSample() {
    sampleRequested_ = true;
    handoff_->wake().notify();
}

bool GrabStream::takeSampleRequest() {
    if (!sampleRequested_.exchange(false)) return false;
    handoff_->hurry();
    return true;
}

void GrabStream::startGrabbing(std::function<void()> loop) { grabThread_ = std::thread(std::move(loop)); }

void GrabStream::halt() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    handoff_->wake().notify();
    if (grabThread_.joinable()) grabThread_.join();
}

bool GrabStream::stopping() {
    std::lock_guard guard(lock_);
    return stopping_;
}

void GrabStream::stopForGood(const std::string& message) {
    reportStopped(message);
    std::lock_guard guard(lock_);
    stopping_ = true;
}

void GrabStream::reportStopped(const std::string& message) {
    captureThread_->async([self = weak_from_this(), delegate = delegate_, message] {
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, CaptureError{message});
    });
}

std::pair<StreamConfiguration, bool> GrabStream::currentConfiguration() {
    std::lock_guard guard(lock_);
    const bool changed = configurationVersion_ != appliedVersion_;
    appliedVersion_ = configurationVersion_;
    return {configuration_, changed};
}

void GrabStream::deliver(std::shared_ptr<const void> frame, CaptureSample sample, double due) {
    std::weak_ptr<CaptureStreamOutput> output;
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        output = output_;
        queue = queue_;
    }
    if (queue) handoff_->deliver(*queue, weak_from_this(), output, std::move(frame), sample, due);
}

void GrabStream::waitForWork(int fd, double timeout) {
    pollfd fds[2] = {{handoff_->wake().fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const timespec limit = timespecOf(timeout);
    ppoll(fds, fd >= 0 ? 2 : 1, timeout >= 0 ? &limit : nullptr, nullptr);
    if (fds[0].revents) handoff_->wake().clear();
}

}  // namespace kestrim::linux_common
