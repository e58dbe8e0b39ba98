#include "platform/x11/x11_capture_stream.h"

#include <X11/extensions/Xdamage.h>
#include <libyuv/scale_argb.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/x11/root_grabber.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {
namespace {

// Deliveries are spaced a little more than the minimum interval, so that a
// receiver measuring the gap at its own end, after a scheduling delay that
// varies, still finds at least the interval.
constexpr double kPacingMargin = 0.00025;

bool intersects(const XRectangle& area, const Monitor& m) {
    return area.x < m.x + m.width && m.x < area.x + area.width && area.y < m.y + m.height &&
           m.y < area.y + area.height;
}

timespec timespecOf(double seconds) {
    const double whole = std::floor(seconds);
    return timespec{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

}  // namespace

// A buffer one sample is delivered in; busy from delivery until the output
// has handled it.
struct X11CaptureStream::FrameSlot {
    std::unique_ptr<RootGrabber> grabber;            // unscaled: grabs land here
    std::shared_ptr<std::vector<uint8_t>> scaled;    // scaled: the scaler writes here
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
};

// What the grab thread owns: its X connection and everything made on it.
// Used by the grab thread alone once the stream runs.
class X11CaptureStream::Session {
public:
    ~Session() {
        std::lock_guard guard(connection.lock());
        slots.clear();
        source.reset();
        if (damage) XDamageDestroy(connection.display(), damage);
    }

    std::optional<CaptureError> open(uint32_t displayId, const StreamConfiguration& initial, uint64_t version) {
        if (!connection.display()) return CaptureError{"no X display"};
        std::lock_guard guard(connection.lock());
        if (!findMonitor(displayId)) return CaptureError{"the display is gone"};
        int errorBase = 0;
        if (XDamageQueryExtension(connection.display(), &damageEventBase, &errorBase))
            damage = XDamageCreate(connection.display(), connection.root(), XDamageReportBoundingBox);
        configuration = initial;
        configurationVersion = version;
        if (!prepareBuffers()) return CaptureError{"the screen's pixel format is not supported"};
        return std::nullopt;
    }

    bool findMonitor(uint32_t displayId) {
        for (const Monitor& m : listMonitors(connection.display(), connection.root())) {
            if (m.id == displayId) {
                monitor = m;
                return true;
            }
        }
        return false;
    }

    // Lock held. Unscaled, each slot reads the screen into memory of its
    // own; scaled, one source is read and scaled into each slot's memory.
    bool prepareBuffers() {
        slots.clear();
        source.reset();
        const int width = static_cast<int>(configuration.width);
        const int height = static_cast<int>(configuration.height);
        if (width <= 0 || height <= 0) return false;
        const bool scaled = width != monitor.width || height != monitor.height;
        if (scaled) {
            source = RootGrabber::create(connection.display(), connection.root(), monitor.width, monitor.height);
            if (!source) return false;
        }
        for (int i = 0; i < std::max(configuration.queueDepth, 1); ++i) {
            auto slot = std::make_shared<FrameSlot>();
            if (scaled) {
                slot->scaled = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * 4 *
                                                                      static_cast<size_t>(height));
            } else {
                slot->grabber = RootGrabber::create(connection.display(), connection.root(), width, height);
                if (!slot->grabber) return false;
            }
            slots.push_back(std::move(slot));
        }
        return true;
    }

    // True when something changed on the monitor; always true without XDamage.
    bool drainEvents() {
        std::lock_guard guard(connection.lock());
        bool damaged = !damage;
        while (XPending(connection.display()) > 0) {
            XEvent event;
            XNextEvent(connection.display(), &event);
            if (damage && event.type == damageEventBase + XDamageNotify)
                damaged |= intersects(reinterpret_cast<XDamageNotifyEvent&>(event).area, monitor);
        }
        return damaged;
    }

    std::shared_ptr<FrameSlot> freeSlot() const {
        for (const auto& slot : slots)
            if (!slot->busy->load(std::memory_order_acquire)) return slot;
        return nullptr;
    }

    // Reads the monitor into `slot`, scaled to the configured size.
    std::optional<RootGrab> grabInto(FrameSlot& slot) {
        std::lock_guard guard(connection.lock());
        // Whatever changes from here on is seen by a later grab.
        if (damage) XDamageSubtract(connection.display(), damage, None, None);
        if (slot.grabber) return slot.grabber->grab(monitor.x, monitor.y);
        const auto grabbed = source->grab(monitor.x, monitor.y);
        if (!grabbed) return std::nullopt;
        const ImageView& from = grabbed->view;
        const int width = static_cast<int>(configuration.width);
        const int height = static_cast<int>(configuration.height);
        libyuv::ARGBScale(from.pixels, static_cast<int>(from.stride), from.width, from.height, slot.scaled->data(),
                          width * 4, width, height, libyuv::kFilterBilinear);
        return RootGrab{ImageView{slot.scaled->data(), width, height, static_cast<size_t>(width) * 4}, slot.scaled};
    }

    Connection connection;  // first, so that it closes last
    Monitor monitor;
    Damage damage = 0;
    int damageEventBase = 0;
    StreamConfiguration configuration;
    uint64_t configurationVersion = 0;
    std::unique_ptr<RootGrabber> source;
    std::vector<std::shared_ptr<FrameSlot>> slots;
};

X11CaptureStream::X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                   const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : captureThread_(std::move(captureThread)),
      displayId_(displayId),
      delegate_(std::move(delegate)),
      wake_(std::make_shared<WakeSignal>()),
      configuration_(configuration) {}

X11CaptureStream::~X11CaptureStream() { halt(); }

bool X11CaptureStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<SerialQueue> queue) {
    if (!queue) return false;
    std::lock_guard guard(lock_);
    output_ = std::move(output);
    queue_ = std::move(queue);
    return true;
}

void X11CaptureStream::start(CaptureCompletion completion) {
    captureThread_->async([self = shared_from_this(), completion = std::move(completion)] { completion(self->launch()); });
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
    wake_->notify();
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
    uint64_t version = 0;
    {
        std::lock_guard guard(lock_);
        if (stopping_ || grabThread_.joinable()) return CaptureError{"the stream was already started"};
        configuration = configuration_;
        version = configurationVersion_;
    }
    auto session = std::make_unique<Session>();
    if (auto error = session->open(displayId_, configuration, version)) return error;
    grabThread_ = std::thread([this, session = std::move(session)] { run(*session); });
    return std::nullopt;
}

// Capture thread, or the destructor.
void X11CaptureStream::halt() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_->notify();
    if (grabThread_.joinable()) grabThread_.join();
}

bool X11CaptureStream::stopping() {
    std::lock_guard guard(lock_);
    return stopping_;
}

// The grab thread: grabs when the monitor changed, a slot is free and the
// pacing allows; otherwise sleeps until one of these may have changed.
void X11CaptureStream::run(Session& session) {
    bool dirty = true;  // the first picture is taken at once
    const int xFd = ConnectionNumber(session.connection.display());
    while (!stopping()) {
        if (applyNewConfiguration(session)) dirty = true;
        dirty |= session.drainEvents();
        if (session.connection.lost()) {
            reportStopped("the X connection was lost");
            return;
        }
        double timeout = -1;
        if (dirty && session.freeSlot()) {
            const double grabAt =
                lastDeliveryAt_ + session.configuration.minimumFrameInterval + kPacingMargin - grabSeconds_;
            const double now = clock_.now();
            if (now >= grabAt) {
                if (grabAndDeliver(session)) dirty = false;
                continue;
            }
            timeout = grabAt - now;
        }
        waitForWork(xFd, timeout);
    }
}

bool X11CaptureStream::applyNewConfiguration(Session& session) {
    StreamConfiguration configuration;
    {
        std::lock_guard guard(lock_);
        if (configurationVersion_ == session.configurationVersion) return false;
        configuration = configuration_;
        session.configurationVersion = configurationVersion_;
    }
    std::lock_guard guard(session.connection.lock());
    session.configuration = configuration;
    session.prepareBuffers();
    return true;
}

bool X11CaptureStream::grabAndDeliver(Session& session) {
    const auto slot = session.freeSlot();
    const double started = clock_.now();
    const auto grabbed = session.grabInto(*slot);
    const double finished = clock_.now();
    if (!grabbed) {
        lastDeliveryAt_ = finished;  // retried no sooner than the next frame
        recoverFromFailedGrab(session);
        return false;
    }
    grabSeconds_ = grabSeconds_ == 0 ? finished - started : 0.9 * grabSeconds_ + 0.1 * (finished - started);
    if (!waitUntil(lastDeliveryAt_ + session.configuration.minimumFrameInterval + kPacingMargin)) return false;
    lastDeliveryAt_ = clock_.now();

    std::weak_ptr<CaptureStreamOutput> output;
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard guard(lock_);
        output = output_;
        queue = queue_;
    }
    if (!queue) return true;
    slot->busy->store(true, std::memory_order_release);
    queue->async([self = weak_from_this(), output, grab = *grabbed, busy = slot->busy, wake = wake_] {
        const auto stream = self.lock();
        const auto receiver = output.lock();
        if (stream && receiver) receiver->didOutputSample(*stream, CaptureSample{&grab.view});
        busy->store(false, std::memory_order_release);
        wake->notify();
    });
    return true;
}

// A monitor that changed shape gets new buffers; one that went away ends
// the stream.
void X11CaptureStream::recoverFromFailedGrab(Session& session) {
    bool gone = false;
    {
        std::lock_guard guard(session.connection.lock());
        const Monitor before = session.monitor;
        gone = !session.findMonitor(displayId_);
        if (!gone && (session.monitor.width != before.width || session.monitor.height != before.height))
            session.prepareBuffers();
    }
    if (!gone) return;
    reportStopped("the display is gone");
    std::lock_guard guard(lock_);
    stopping_ = true;
}

// Sleeps until `time`; false when a stop request came first.
bool X11CaptureStream::waitUntil(double time) {
    for (;;) {
        if (stopping()) return false;
        const double left = time - clock_.now();
        if (left <= 0) return true;
        waitForWork(-1, left);
    }
}

void X11CaptureStream::waitForWork(int xFd, double timeout) {
    pollfd fds[2] = {{wake_->fd(), POLLIN, 0}, {xFd, POLLIN, 0}};
    const timespec limit = timespecOf(timeout);
    ppoll(fds, xFd >= 0 ? 2 : 1, timeout >= 0 ? &limit : nullptr, nullptr);
    if (fds[0].revents) wake_->clear();
}

void X11CaptureStream::reportStopped(const std::string& message) {
    captureThread_->async([self = weak_from_this(), delegate = delegate_, message] {
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, CaptureError{message});
    });
}

}  // namespace kestrim::x11
