#include "platform/wayland/wayland_capture_stream.h"

#include <libyuv/scale_argb.h>
#include <poll.h>

#include <vector>

#include "platform/linux/sample_handoff.h"
#include "platform/wayland/screencopy_session.h"

namespace kestrim::wayland {
namespace {

// A frame the compositor refused this many times in a row ends the stream.
constexpr int kFailuresToGiveUp = 3;

struct ScaledFrame {
    std::vector<uint8_t> pixels;
    ImageView view;
};

}  // namespace

WaylandCaptureStream::WaylandCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                           const StreamConfiguration& configuration,
                                           std::weak_ptr<CaptureStreamDelegate> delegate)
    : captureThread_(std::move(captureThread)),
      displayId_(displayId),
      delegate_(std::move(delegate)),
      handoff_(std::make_shared<linux_common::SampleHandoff>()),
      configuration_(configuration) {}

WaylandCaptureStream::~WaylandCaptureStream() { halt(); }

bool WaylandCaptureStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) {
    if (!queue) return false;
    std::lock_guard guard(lock_);
    output_ = std::move(output);
    queue_ = std::move(queue);
    return true;
}

void WaylandCaptureStream::start(CaptureCompletion completion) {
    captureThread_->async(
        [self = shared_from_this(), completion = std::move(completion)] { completion(self->launch()); });
}

void WaylandCaptureStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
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

void WaylandCaptureStream::stop(CaptureCompletion completion) {
    captureThread_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->halt();
        completion(std::nullopt);
    });
}

// Capture thread.
std::optional<CaptureError> WaylandCaptureStream::launch() {
    {
        std::lock_guard guard(lock_);
        if (stopping_ || grabThread_.joinable()) return CaptureError{"the stream was already started"};
    }
    auto session = std::make_unique<ScreencopySession>();
    if (auto error = session->open(displayId_)) return error;
    grabThread_ = std::thread([this, session = std::move(session)] { run(*session); });
    return std::nullopt;
}

// Capture thread, or the destructor.
void WaylandCaptureStream::halt() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    handoff_->wake().notify();
    if (grabThread_.joinable()) grabThread_.join();
}

bool WaylandCaptureStream::stopping() {
    std::lock_guard guard(lock_);
    return stopping_;
}

std::pair<StreamConfiguration, bool> WaylandCaptureStream::currentConfiguration() {
    std::lock_guard guard(lock_);
    const bool changed = configurationVersion_ != appliedVersion_;
    appliedVersion_ = configurationVersion_;
    return {configuration_, changed};
}

// The grab thread: one frame asked for at a time, the next only once the
// output has finished the sample made of the last.
void WaylandCaptureStream::run(ScreencopySession& session) {
    bool wantNow = true;     // the next frame is wanted at once, changed or not
    bool delivered = false;  // the ready frame went to the output
    int failures = 0;
    const auto ask = [&] {
        session.request(!wantNow);
        wantNow = false;
        delivered = false;
    };
    while (!stopping()) {
        const auto [configuration, changed] = currentConfiguration();
        wantNow |= changed;
        const bool outputFree = !handoff_->watchFinish();
        // What a declined sample showed must still go out, even if nothing
        // changes any more: the next frame is asked for at once. (Read after
        // the output is seen free: a sample is declined before it is finished.)
        wantNow |= handoff_->takeDeclined();
        double timeout = -1;
        switch (session.state()) {
        case ScreencopySession::State::Idle:
            if (outputFree) ask();
            break;
        case ScreencopySession::State::Waiting:
            // A new configuration wants its first frame without waiting for a change.
            if (wantNow && outputFree) ask();
            break;
        case ScreencopySession::State::Ready:
            failures = 0;
            if (!delivered) {
                deliver(session, configuration);
                delivered = true;
                // Round again: the finish is watched there, or seen already.
                continue;
            } else if (outputFree) {
                ask();
            }
            break;
        case ScreencopySession::State::Failed:
            if (session.lost()) {
                reportStopped("the Wayland compositor went away");
                return;
            }
            if (++failures >= kFailuresToGiveUp) {
                reportStopped("the display is gone");
                std::lock_guard guard(lock_);
                stopping_ = true;
                return;
            }
            wantNow = true;
            ask();
            timeout = configuration.minimumFrameInterval;
            break;
        }
        waitForWork(session.fd(), timeout);
        session.readEvents();
    }
}

void WaylandCaptureStream::deliver(const ScreencopySession& session, const StreamConfiguration& configuration) {
    const ImageView frame = session.frame();
    auto scaled = std::make_shared<ScaledFrame>();
    const int width = static_cast<int>(configuration.width), height = static_cast<int>(configuration.height);
    scaled->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A negative height reads the rows bottom to top.
    libyuv::ARGBScale(frame.pixels, static_cast<int>(frame.stride), frame.width,
                      session.yInverted() ? -frame.height : frame.height, scaled->pixels.data(), width * 4, width,
                      height, libyuv::kFilterBilinear);
    scaled->view = ImageView{scaled->pixels.data(), width, height, static_cast<size_t>(width) * 4};

    std::weak_ptr<CaptureStreamOutput> output;
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        output = output_;
        queue = queue_;
    }
    if (!queue) return;
    handoff_->deliver(*queue, weak_from_this(), output, scaled, CaptureSample{&scaled->view},
                      handoff_->dueAt(configuration.minimumFrameInterval));
}

void WaylandCaptureStream::waitForWork(int waylandFd, double timeout) {
    pollfd fds[2] = {{handoff_->wake().fd(), POLLIN, 0}, {waylandFd, POLLIN, 0}};
    poll(fds, 2, timeout >= 0 ? static_cast<int>(timeout * 1000) + 1 : -1);
    if (fds[0].revents) handoff_->wake().clear();
}

void WaylandCaptureStream::reportStopped(const std::string& message) {
    captureThread_->async([self = weak_from_this(), delegate = delegate_, message] {
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, CaptureError{message});
    });
}

}  // namespace kestrim::wayland
