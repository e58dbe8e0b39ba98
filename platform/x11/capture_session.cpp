#include "platform/x11/capture_session.h"

#include <X11/Xlib-xcb.h>
#include <libyuv/scale_argb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrim::x11 {
namespace {

bool intersects(const XRectangle& area, const Monitor& m) {
    return area.x < m.x + m.width && m.x < area.x + area.width && area.y < m.y + m.height &&
           m.y < area.y + area.height;
}

// Sorted, with overlapping and touching spans made one, of the columns of both.
std::vector<RowSpan> mergedRows(std::vector<RowSpan> rows) {
    std::sort(rows.begin(), rows.end(), [](const RowSpan& a, const RowSpan& b) { return a.top < b.top; });
    std::vector<RowSpan> merged;
    for (const RowSpan& r : rows) {
        if (!merged.empty() && r.top <= merged.back().bottom) {
            merged.back().bottom = std::max(merged.back().bottom, r.bottom);
            merged.back().left = std::min(merged.back().left, r.left);
            merged.back().right = std::max(merged.back().right, r.right);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

}  // namespace

CaptureSession::~CaptureSession() {
    if (!connection_.display()) return;
    std::lock_guard guard(connection_.lock());
    grabber_.reset();
    if (damagedRegion_) XFixesDestroyRegion(connection_.display(), damagedRegion_);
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
    if (damage_) damagedRegion_ = XFixesCreateRegion(connection_.display(), nullptr, 0);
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
    wholeGrabNeeded_ |= moved;
    return moved || resized;
}

bool CaptureSession::prepareBuffers() {
    wholeGrabNeeded_ = true;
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
    // One read of the socket brings in every event waiting; asking the
    // socket again after each event would cost a read per event, and a busy
    // window draws dozens of them between two grabs.
    Display* const display = connection_.display();
    for (int queued = XPending(display); queued > 0; queued = XEventsQueued(display, QueuedAlready)) {
        XEvent event;
        XNextEvent(display, &event);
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

std::optional<CaptureSession::Grab> CaptureSession::grab() {
    std::lock_guard guard(connection_.lock());
    if (!grabber_) return std::nullopt;
    // Its answer comes in before those of the requests after it.
    const unsigned int pointerQuery =
        xcb_query_pointer(XGetXCBConnection(connection_.display()), connection_.root()).sequence;
    // Whatever changes from here on is seen by a later grab.
    auto changed = takeDamagedRows();
    auto grabbed = changed && grabber_->usesSharedMemory() ? grabber_->grabRows(monitor_.x, monitor_.y, *changed)
                                                           : grabber_->grab(monitor_.x, monitor_.y);
    const auto pointer = pointerAnswer(pointerQuery);
    // What XDamage told is gone with this grab: the next reads everything.
    wholeGrabNeeded_ = !grabbed;
    if (!grabbed) return std::nullopt;
    if (!scaled_) return Grab{*grabbed, std::move(changed), pointer};

    const ImageView& from = grabbed->view;
    const int width = static_cast<int>(configuration_.width);
    const int height = static_cast<int>(configuration_.height);
    if (changed) {
        changed = scaledRows(*changed);
        for (const RowSpan& rows : *changed)
            libyuv::ARGBScaleClip(from.pixels, static_cast<int>(from.stride), from.width, from.height, scaled_->data(),
                                  width * 4, width, height, rows.left, rows.top, rows.right - rows.left,
                                  rows.bottom - rows.top, libyuv::kFilterBilinear);
    } else {
        libyuv::ARGBScale(from.pixels, static_cast<int>(from.stride), from.width, from.height, scaled_->data(),
                          width * 4, width, height, libyuv::kFilterBilinear);
    }
    return Grab{RootGrab{ImageView{scaled_->data(), width, height, static_cast<size_t>(width) * 4}, scaled_},
                std::move(changed), pointer};
}

std::optional<Point> CaptureSession::pointerAnswer(unsigned int request) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        XGetXCBConnection(connection_.display()), xcb_query_pointer_cookie_t{request}, nullptr);
    if (!reply) return std::nullopt;
    const Point pointer{(reply->root_x - monitor_.x) / static_cast<double>(monitor_.width),
                        (reply->root_y - monitor_.y) / static_cast<double>(monitor_.height)};
    std::free(reply);
    return pointer;
}

// The monitor's rows that XDamage collected since the last grab, in order
// and merged, and nothing collected from now on; nothing when the whole
// monitor must be read (no XDamage, the first grab, new buffers, a move).
std::optional<std::vector<RowSpan>> CaptureSession::takeDamagedRows() {
    if (!damage_) return std::nullopt;
    if (wholeGrabNeeded_) {
        XDamageSubtract(connection_.display(), damage_, None, None);
        return std::nullopt;
    }
    XDamageSubtract(connection_.display(), damage_, None, damagedRegion_);
    int count = 0;
    XRectangle* areas = XFixesFetchRegion(connection_.display(), damagedRegion_, &count);
    if (!areas) return std::nullopt;
    std::vector<RowSpan> rows;
    for (int i = 0; i < count; ++i) {
        if (!intersects(areas[i], monitor_)) continue;
        rows.push_back(RowSpan{std::max(areas[i].y - monitor_.y, 0),
                               std::min(areas[i].y + areas[i].height - monitor_.y, monitor_.height),
                               std::max(areas[i].x - monitor_.x, 0),
                               std::min(areas[i].x + areas[i].width - monitor_.x, monitor_.width)});
    }
    XFree(areas);
    return mergedRows(std::move(rows));
}

// Areas of the monitor to the areas of the scaled image they reach through
// the filter: the scaled pixels they fall on, and the filter's reach beyond.
std::vector<RowSpan> CaptureSession::scaledRows(const std::vector<RowSpan>& rows) const {
    const double down = static_cast<double>(configuration_.height) / monitor_.height;
    const double across = static_cast<double>(configuration_.width) / monitor_.width;
    const int downReach = static_cast<int>(std::ceil(down)) + 1, acrossReach = static_cast<int>(std::ceil(across)) + 1;
    const int height = static_cast<int>(configuration_.height), width = static_cast<int>(configuration_.width);
    std::vector<RowSpan> scaled;
    for (const RowSpan& r : rows)
        scaled.push_back(RowSpan{std::max(static_cast<int>(std::floor(r.top * down)) - downReach, 0),
                                 std::min(static_cast<int>(std::ceil(r.bottom * down)) + downReach, height),
                                 std::max(static_cast<int>(std::floor(r.left * across)) - acrossReach, 0),
                                 static_cast<int>(std::min(std::ceil(r.right * across) + acrossReach, 1.0 * width))});
    return mergedRows(std::move(scaled));
}

}  // namespace kestrim::x11
