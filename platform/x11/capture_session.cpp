#include "platform/x11/capture_session.h"

#include <libyuv/scale_argb.h>

namespace kestrim::x11 {
namespace {

bool intersects(const XRectangle& area, const Monitor& m) {
    return area.x < m.x + m.width && m.x < area.x + area.width && area.y < m.y + m.height &&
           m.y < area.y + area.height;
}

}  // namespace

CaptureSession::~CaptureSession() {
    if (!connection_.display()) return;
    std::lock_guard guard(connection_.lock());
    grabber_.reset();
    if (damage_) XDamageDestroy(connection_.display(), damage_);
}

std::optional<CaptureError> CaptureSession::open(uint32_t displayId, const StreamConfiguration& configuration) {
    if (!connection_.display()) return CaptureError{"no X display"};
    displayId_ = displayId;
    std::lock_guard guard(connection_.lock());
    if (!findMonitor()) return CaptureError{"the display is gone"};
    int errorBase = 0;
    if (XDamageQueryExtension(connection_.display(), &damageEventBase_, &errorBase))
        damage_ = XDamageCreate(connection_.display(), connection_.root(), XDamageReportBoundingBox);
    if (XRRQueryExtension(connection_.display(), &randrEventBase_, &errorBase))
        XRRSelectInput(connection_.display(), connection_.root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    configuration_ = configuration;
    if (!prepareBuffers()) return CaptureError{"the screen cannot be read in a supported pixel format"};
    return std::nullopt;
}

// Also where the monitor is now: an update often answers its move.
bool CaptureSession::configure(const StreamConfiguration& configuration) {
    std::lock_guard guard(connection_.lock());
    configuration_ = configuration;
    monitorGone_ = !findMonitor();
    return prepareBuffers();
}

bool CaptureSession::findMonitor() {
    for (const Monitor& m : listMonitors(connection_.display(), connection_.root())) {
        if (m.id == displayId_) {
            monitor_ = m;
            return true;
        }
    }
    return false;
}

bool CaptureSession::refindMonitor() {
    std::lock_guard guard(connection_.lock());
    followMonitor();
    return !monitorGone_;
}

bool CaptureSession::recheckMonitor() {
    std::lock_guard guard(connection_.lock());
    return followMonitor();
}

// True when the monitor moved or changed size; its new rectangle is read
// from then on, still scaled to the configured size.
bool CaptureSession::followMonitor() {
    const Monitor before = monitor_;
    if (!findMonitor()) {
        monitorGone_ = true;
        return false;
    }
    const bool moved = monitor_.x != before.x || monitor_.y != before.y;
    const bool resized = monitor_.width != before.width || monitor_.height != before.height;
    if (resized) prepareBuffers();
    return moved || resized;
}

bool CaptureSession::prepareBuffers() {
    scaled_.reset();
    grabber_ = RootGrabber::create(connection_.display(), connection_.root(), monitor_.width, monitor_.height);
    const int64_t width = configuration_.width, height = configuration_.height;
    if (!grabber_ || width <= 0 || height <= 0) return false;
    if (width != monitor_.width || height != monitor_.height)
        scaled_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width * 4 * height));
    return true;
}

bool CaptureSession::drainEvents() {
    std::lock_guard guard(connection_.lock());
    bool damaged = !damage_;
    bool layoutChanged = false;
    while (XPending(connection_.display()) > 0) {
        XEvent event;
        XNextEvent(connection_.display(), &event);
        if (damage_ && event.type == damageEventBase_ + XDamageNotify) {
            damaged |= intersects(reinterpret_cast<XDamageNotifyEvent&>(event).area, monitor_);
        } else if (randrEventBase_ >= 0 && (event.type == randrEventBase_ + RRScreenChangeNotify ||
                                            event.type == randrEventBase_ + RRNotify)) {
            XRRUpdateConfiguration(&event);
            layoutChanged = true;
        }
    }
    if (layoutChanged) damaged |= followMonitor();
    return damaged;
}

std::optional<RootGrab> CaptureSession::grab() {
    std::lock_guard guard(connection_.lock());
    if (!grabber_) return std::nullopt;
    // Whatever changes from here on is seen by a later grab.
    if (damage_) XDamageSubtract(connection_.display(), damage_, None, None);
    auto grabbed = grabber_->grab(monitor_.x, monitor_.y);
    if (!grabbed || !scaled_) return grabbed;
    const ImageView& from = grabbed->view;
    const int width = static_cast<int>(configuration_.width);
    const int height = static_cast<int>(configuration_.height);
    libyuv::ARGBScale(from.pixels, static_cast<int>(from.stride), from.width, from.height, scaled_->data(), width * 4,
                      width, height, libyuv::kFilterBilinear);
    return RootGrab{ImageView{scaled_->data(), width, height, static_cast<size_t>(width) * 4}, scaled_};
}

}  // namespace kestrim::x11
