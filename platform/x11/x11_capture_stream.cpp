#include "platform/x11/x11_capture_stream.h"

#include <algorithm>
#include <utility>

#include "platform/x11/capture_session.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {
namespace {

// A grab starts this long before its sample is due, on top of the longest
// recent grab: a late sample pushes every later one back.
constexpr double kGrabSlack = 0.001;
// How fast the longest recent grab is forgotten, per grab.
constexpr double kGrabLeadDecay = 0.95;

}  // namespace

X11CaptureStream::X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                   const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : GrabStream(std::move(captureThread), displayId, configuration, std::move(delegate)) {}

X11CaptureStream::~X11CaptureStream() { halt(); }

// Capture thread.
std::optional<CaptureError> X11CaptureStream::launch(const StreamConfiguration& configuration) {
    auto session = std::make_shared<CaptureSession>();
    if (auto error = session->open(displayId(), configuration)) return error;
    startGrabbing([this, session] { run(*session); });
    return std::nullopt;
}

// The grab thread: grabs when the monitor changed, the last sample is
// finished, the pacing allows and the change has settled; otherwise sleeps
// until one of these may have changed, or the monitors are due to be listed
// again. Before the pacing allows a grab, neither a change nor the finish of
// the sample in flight wakes it: each would only put it to sleep again until
// then.
void X11CaptureStream::run(CaptureSession& session) {
    bool dirty = true;  // the first picture is taken at once
    // Whether changes were read as they came. One found after a sleep held
    // by the pacing, which does not watch for them, came while a grab was
    // due anyway: it is a paced stream's change, and waits for no settling.
    bool watchedForChanges = true;
    double monitorCheckedAt = clock_.now();
    while (!stopping()) {
        dirty |= takeWork(session, !dirty && watchedForChanges);
        watchedForChanges = true;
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
        const double grabAt = sampleWanted_ ? retryAt_ : nextDeliveryAt(session) - grabLeadSeconds_ - kGrabSlack;
        if (now < grabAt) {
            waitForWork(-1, std::min(timeout, grabAt - now));
            watchedForChanges = false;
            continue;
        }
        if (dirty && !handoff().watchFinish()) {
            if (const auto settledAt = settle_.settledAt(); !sampleWanted_ && settledAt && now < *settledAt) {
                waitForWork(session.fd(), std::min(timeout, *settledAt - now));
                continue;
            }
            if (grabAndDeliver(session)) {
                dirty = false;
                sampleWanted_ = false;
                settle_.grabbed();
            }
            continue;
        }
        // Once a grab is wanted, more damage changes nothing: the events
        // wait in the socket rather than wake this thread.
        waitForWork(dirty ? -1 : session.fd(), timeout);
    }
}

// True when something asks for a new sample: a new configuration, a sample
// request, a dropped sample (what it showed must still go out, even if
// nothing changes any more), or a change on the monitor. `idle` when no
// sample was wanted before.
bool X11CaptureStream::takeWork(CaptureSession& session, bool idle) {
    const auto [configuration, changed] = currentConfiguration();
    if (changed) session.configure(configuration);
    sampleWanted_ |= takeSampleRequest();
    bool wanted = changed || sampleWanted_;
    wanted |= handoff().takeDeclined();
    if (session.drainEvents()) {
        settle_.damaged(clock_.now(), idle && !wanted);
        wanted = true;
    }
    return wanted;
}

double X11CaptureStream::nextDeliveryAt(const CaptureSession& session) {
    const double interval = session.configuration().minimumFrameInterval;
    return std::max(handoff().dueAt(interval), retryAt_);
}

bool X11CaptureStream::grabAndDeliver(CaptureSession& session) {
    const double started = clock_.now();
    const auto grabbed = session.grab();
    const double finished = clock_.now();
    if (!grabbed) {
        retryAt_ = finished + session.configuration().minimumFrameInterval;
        if (!session.refindMonitor()) stopForGood("the display is gone");
        return false;
    }
    grabLeadSeconds_ = std::max(finished - started, grabLeadSeconds_ * kGrabLeadDecay);

    const auto grab = std::make_shared<const CaptureSession::Grab>(std::move(*grabbed));
    const CaptureSample sample{&grab->image.view, grab->changedRows ? &*grab->changedRows : nullptr,
                               grab->pointer, started};
    deliver(grab, sample, sampleWanted_ ? finished : nextDeliveryAt(session));
    return true;
}

}  // namespace kestrim::x11
