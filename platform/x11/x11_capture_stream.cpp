#include "platform/x11/x11_capture_stream.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/linux/sample_handoff.h"
#include "platform/x11/capture_session.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {
namespace {

// A grab starts this long before its sample is due, on top of the longest
// recent grab: a late sample pushes every later one back.
constexpr double kGrabSlack = 0.001;
// How fast the longest recent grab is forgotten, per grab.
constexpr double kGrabLeadDecay = 0.95;

timespec timespecOf(double seconds) {
    const double whole = std::floor(seconds);
    return timespec{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

}  // namespace

X11CaptureStream::X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                   const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : captureThread_(std::move(captureThread)),
      displayId_(displayId),
      delegate_(std::move(delegate)),
      handoff_(std::make_shared<linux_common::SampleHandoff>()),
      configuration_(configuration) {}

X11CaptureStream::~X11CaptureStream() { halt(); }

bool X11CaptureStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) {
    if (!queue) return false;
    std::lock_guard guard(lock_);
    output_ = std::move(output);
    queue_ = std::move(queue);
    return true;
}

void X11CaptureStream::start(CaptureCompletion completion) {
    captureThread_->async(
        [self = shared_from_this(), completion = std::move(completion)] { completion(self->launch()); });
}

void X11CaptureStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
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

void X11CaptureStream::stop(CaptureCompletion completion) {
    captureThread_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->halt();
        completion(std::nullopt);
    });
}

// Capture thread.
std::optional<CaptureError> X11CaptureStream::launch() {
    StreamConfiguration configuration;
    {
        std::lock_guard guard(lock_);
        if (stopping_ || grabThread_.joinable()) return CaptureError{"the stream was already started"};
        configuration = configuration_;
        appliedVersion_ = configurationVersion_;
    }
    auto session = std::make_unique<CaptureSession>();
    if (auto error = session->open(displayId_, configuration)) return error;
    grabThread_ = std::thread([this, session = std::move(session)] { run(*session); });
    return std::nullopt;
}

// Capture thread, or the destructor.
void X11CaptureStream::halt() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    handoff_->wake().notify();
    if (grabThread_.joinable()) grabThread_.join();
}

void X11CaptureStream::requestSample() {
    {
        std::lock_guard guard(lock_);
        sampleRequested_ = true;
    }
    handoff_->wake().notify();
}

bool X11CaptureStream::takeSampleRequest() {
    std::lock_guard guard(lock_);
    return std::exchange(sampleRequested_, false);
}

bool X11CaptureStream::stopping() {
    std::lock_guard guard(lock_);
    return stopping_;
}

// The grab thread: grabs when the monitor changed, the last sample is
// finished and the pacing allows; otherwise sleeps until one of these may
// have changed, or the monitors are due to be listed again. Before the pacing
// allows a grab, neither a change nor the finish of the sample in flight
// wakes it: each would only put it to sleep again until then.
void X11CaptureStream::run(CaptureSession& session) {
    bool dirty = true;  // the first picture is taken at once
    double monitorCheckedAt = clock_.now();
    while (!stopping()) {
        dirty |= takeWork(session);
        const double now = clock_.now();
        if (now - monitorCheckedAt >= kMonitorRecheckSeconds || now < monitorCheckedAt) {
            dirty |= session.recheckMonitor();
            monitorCheckedAt = now;
        }
        if (session.lost() || session.monitorGone()) {
            reportStopped(session.lost() ? "the X connection was lost" : "the display is gone");
            return;
        }
        const double timeout = monitorCheckedAt + kMonitorRecheckSeconds - now;
        const double grabAt = nextDeliveryAt(session) - grabLeadSeconds_ - kGrabSlack;
        if (now < grabAt) {
            waitForWork(-1, std::min(timeout, grabAt - now));
            continue;
        }
        if (dirty && !handoff_->watchFinish()) {
            if (grabAndDeliver(session)) dirty = false;
            continue;
        }
        // Once a grab is wanted, more damage changes nothing: the events
        // wait in the socket rather than wake this thread.
        waitForWork(dirty ? -1 : session.fd(), timeout);
    }
}

// True when something asks for a new sample: a new configuration, a sample
// request, a dropped sample (what it showed must still go out, even if
// nothing changes any more), or a change on the monitor.
bool X11CaptureStream::takeWork(CaptureSession& session) {
    bool wanted = applyNewConfiguration(session);
    wanted |= takeSampleRequest();
    wanted |= handoff_->takeDeclined();
    wanted |= session.drainEvents();
    return wanted;
}

bool X11CaptureStream::applyNewConfiguration(CaptureSession& session) {
    StreamConfiguration configuration;
    {
        std::lock_guard guard(lock_);
        if (configurationVersion_ == appliedVersion_) return false;
        configuration = configuration_;
        appliedVersion_ = configurationVersion_;
    }
    session.configure(configuration);
    return true;
}

double X11CaptureStream::nextDeliveryAt(const CaptureSession& session) const {
    const double interval = session.configuration().minimumFrameInterval;
    return std::max(handoff_->dueAt(interval), retryAt_);
}

bool X11CaptureStream::grabAndDeliver(CaptureSession& session) {
    const double started = clock_.now();
    const auto grabbed = session.grab();
    const double finished = clock_.now();
    if (!grabbed) {
        retryAt_ = finished + session.configuration().minimumFrameInterval;
        if (!session.refindMonitor()) {
            reportStopped("the display is gone");
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        return false;
    }
    grabLeadSeconds_ = std::max(finished - started, grabLeadSeconds_ * kGrabLeadDecay);

    std::weak_ptr<CaptureStreamOutput> output;
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        output = output_;
        queue = queue_;
    }
    if (!queue) return true;
    const auto grab = std::make_shared<const CaptureSession::Grab>(std::move(*grabbed));
    const CaptureSample sample{&grab->image.view, grab->changedRows ? &*grab->changedRows : nullptr,
                               grab->pointer};
    handoff_->deliver(*queue, weak_from_this(), output, grab, sample, nextDeliveryAt(session));
    return true;
}

void X11CaptureStream::waitForWork(int xFd, double timeout) {
    pollfd fds[2] = {{handoff_->wake().fd(), POLLIN, 0}, {xFd, POLLIN, 0}};
    const timespec limit = timespecOf(timeout);
    ppoll(fds, xFd >= 0 ? 2 : 1, timeout >= 0 ? &limit : nullptr, nullptr);
    if (fds[0].revents) handoff_->wake().clear();
}

void X11CaptureStream::reportStopped(const std::string& message) {
    captureThread_->async([self = weak_from_this(), delegate = delegate_, message] {
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, CaptureError{message});
    });
}

}  // namespace kestrim::x11
