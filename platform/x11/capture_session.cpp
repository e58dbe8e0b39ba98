#include "platform/x11/capture_session.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/x11/damage_rows.h"

namespace kestrim::x11 {

CaptureSession::~CaptureSession() {
    if (!connection_.xcb()) return;
    std::lock_guard guard(connection_.lock());
    grabber_.reset();
    if (damagedRegion_) xcb_xfixes_destroy_region(connection_.xcb(), damagedRegion_);
    if (damage_) xcb_damage_destroy(connection_.xcb(), damage_);
    xcb_flush(connection_.xcb());
}

std::optional<CaptureError> CaptureSession::open(uint32_t displayId, const StreamConfiguration& configuration) {
    if (!connection_.xcb()) return CaptureError{"no X display"};
    displayId_ = displayId;
    std::lock_guard guard(connection_.lock());
    if (startRandr(connection_)) {
        randrEventBase_ = connection_.firstEvent(xcb_randr_id);
        xcb_randr_select_input(connection_.xcb(), connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    if (!findMonitor()) return CaptureError{"the display is gone"};
    if (!monitorOnScreen()) return CaptureError{"the display reaches past the screen"};
    watchDamage();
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

// XDamage collects what changes on the root window into a region that XFixes
// holds; both speak only to a client that told them its version.
void CaptureSession::watchDamage() {
    xcb_connection_t* const c = connection_.xcb();
    if (!connection_.offers(xcb_damage_id) || !connection_.offers(xcb_xfixes_id)) return;
    const auto damageVersion = xcb_damage_query_version(c, 1, 1);
    const auto fixesVersion = xcb_xfixes_query_version(c, 2, 0);
    const Owned<xcb_damage_query_version_reply_t> damage{xcb_damage_query_version_reply(c, damageVersion, nullptr)};
    const Owned<xcb_xfixes_query_version_reply_t> fixes{xcb_xfixes_query_version_reply(c, fixesVersion, nullptr)};
    if (!damage || !fixes || fixes->major_version < 2) return;
    damageEventBase_ = connection_.firstEvent(xcb_damage_id);
    damage_ = xcb_generate_id(c);
    xcb_damage_create(c, damage_, connection_.root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    damagedRegion_ = xcb_generate_id(c);
    xcb_xfixes_create_region(c, damagedRegion_, 0, nullptr);
}

bool CaptureSession::findMonitor() {
    for (const Monitor& m : listMonitors(connection_)) {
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
    return !monitorGone_ && monitorOnScreen();
}

bool CaptureSession::monitorOnScreen() {
    const auto size = screenSize(connection_);
    return size && liesOnScreen(monitor_, size->first, size->second);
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
    scaler_.reset();
    scaled_.reset();
    packed_.reset();
    grabber_ = RootGrabber::create(connection_, monitor_.width, monitor_.height);
    const int64_t width = configuration_.width, height = configuration_.height;
    if (!grabber_ || width <= 0 || height <= 0) return false;
    if (width == monitor_.width && height == monitor_.height) return true;
    scaler_.emplace(monitor_.width, monitor_.height, static_cast<int>(width), static_cast<int>(height));
    scaled_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width * 4 * height));
    if (grabber_->usesSharedMemory()) packed_.emplace(grabber_->segmentBytes(), AreaScaler::kOverreadBytes);
    return true;
}

bool CaptureSession::drainEvents() {
    std::lock_guard guard(connection_.lock());
    bool damaged = !damage_;
    bool layoutChanged = false;
    // One read of the socket brings in every event waiting; asking the
    // socket again after each event would cost a read per event, and a busy
    // window draws dozens of them between two grabs.
    xcb_connection_t* const c = connection_.xcb();
    for (Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}; event; event.reset(xcb_poll_for_queued_event(c)))
        damaged |= takeEvent(*event, layoutChanged);
    if (layoutChanged) damaged |= followMonitor();
    return damaged;
}

bool CaptureSession::takeEvent(const xcb_generic_event_t& event, bool& layoutChanged) {
    const int type = event.response_type & 0x7F;
    if (damage_ && type == damageEventBase_ + XCB_DAMAGE_NOTIFY) {
        const xcb_rectangle_t& area = reinterpret_cast<const xcb_damage_notify_event_t&>(event).area;
        const auto told = onMonitor(area.x, area.y, area.width, area.height);
        if (told) toldArea_ = toldArea_ ? enclosing(*toldArea_, *told) : *told;
        return told.has_value();
    }
    if (randrEventBase_ >= 0 &&
        (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase_ + XCB_RANDR_NOTIFY))
        layoutChanged = true;
    // Anything else (an error of a request nobody waits for) says nothing.
    return false;
}

std::optional<CaptureSession::Grab> CaptureSession::grab() {
    std::lock_guard guard(connection_.lock());
    if (!grabber_) return std::nullopt;
    // Whatever changes from here on is seen by a later grab.
    auto changed = readDamaged();
    if (!pointerQuery_) askPointer();
    auto grabbed = changed ? std::optional(grabber_->segmentImage()) : grabber_->grab(monitor_.x, monitor_.y);
    const auto pointer = pointerAnswer(*std::exchange(pointerQuery_, std::nullopt));
    // What XDamage told is gone with this grab: the next reads everything.
    wholeGrabNeeded_ = !grabbed;
    if (!grabbed) return std::nullopt;
    if (!scaler_) return Grab{*grabbed, std::move(changed), pointer};
    scale(*grabbed, !changed);
    if (changed) changed = scaler_->scaledAreas(*changed);
    const int width = static_cast<int>(configuration_.width), height = static_cast<int>(configuration_.height);
    return Grab{RootGrab{ImageView{scaled_->data(), width, height, static_cast<size_t>(width) * 4}, scaled_},
                std::move(changed), pointer};
}

// Into the scaled image: the whole monitor, or the areas the last reads
// brought in, each from its copy in the segment.
void CaptureSession::scale(const RootGrab& grabbed, bool whole) {
    if (whole) {
        scaler_->scaleWhole(grabbed.view, scaled_->data());
        return;
    }
    for (const ScaledCopy& copy : copies_)
        scaler_->scale(grabbed.view.pixels + copy.source.offset, copy.source.stride, copy.source.area, copy.scaled,
                       scaled_->data());
}

std::optional<Point> CaptureSession::pointerAnswer(unsigned int request) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        connection_.xcb(), xcb_query_pointer_cookie_t{request}, nullptr);
    if (!reply) return std::nullopt;
    const Point pointer{(reply->root_x - monitor_.x) / static_cast<double>(monitor_.width),
                        (reply->root_y - monitor_.y) / static_cast<double>(monitor_.height)};
    std::free(reply);
    return pointer;
}

// Reads what XDamage collected on the monitor since the last grab into the
// segment, and returns the monitor's areas it covers, in order and merged;
// whatever is collected from now on is left for a later grab. Nothing when
// the whole monitor must be read instead: without XDamage or shared memory,
// at the first grab, with new buffers, after a move, or when the areas could
// not be told or read.
//
// The area that damage events told of since the last grab is mostly what
// changed, so it is read in the same flight as the fetch of the collected
// region, which saves a round trip; what the region holds beyond it is read
// once the region is known. Reading what did not change costs the server a
// copy, so when that read would copy more than half the monitor (scattered
// changes make a large enclosing area), the region is fetched first.
std::optional<std::vector<RowSpan>> CaptureSession::readDamaged() {
    const auto told = std::exchange(toldArea_, std::nullopt);
    if (!takeDamage()) return std::nullopt;
    return scaler_ ? readAreasPacked(told) : readRowsInPlace(told);
}

// Empties what XDamage collected into the damaged region: false when it is
// thrown away instead, the whole monitor to be read anyway.
bool CaptureSession::takeDamage() {
    if (!damage_) return false;
    xcb_connection_t* const xcb = connection_.xcb();
    const auto damage = static_cast<xcb_damage_damage_t>(damage_);
    if (wholeGrabNeeded_ || !grabber_->usesSharedMemory()) {
        xcb_damage_subtract(xcb, damage, XCB_NONE, XCB_NONE);
        return false;
    }
    xcb_damage_subtract(xcb, damage, XCB_NONE, static_cast<xcb_xfixes_region_t>(damagedRegion_));
    return true;
}

// Before it starts a shared-memory read, the server sends the answers it
// holds, and each batch wakes the grab thread: asked after the first reads
// of a grab, the damaged region and the pointer come back with theirs.
// Returns the request that fetches the region.
unsigned int CaptureSession::askAfterReads() {
    const unsigned int fetch = xcb_xfixes_fetch_region(connection_.xcb(),
                                                       static_cast<xcb_xfixes_region_t>(damagedRegion_))
                                   .sequence;
    askPointer();
    return fetch;
}

void CaptureSession::askPointer() {
    pointerQuery_ = xcb_query_pointer(connection_.xcb(), connection_.root()).sequence;
}

// At the monitor's size the segment is the image: the changed rows land at
// their place, as wide as the monitor.
std::optional<std::vector<RowSpan>> CaptureSession::readRowsInPlace(const std::optional<RowSpan>& told) {
    const auto early = told && atMostHalfTheMonitor(RowSpan{told->top, told->bottom, 0, monitor_.width})
                           ? std::optional(RowSpan{told->top, told->bottom})
                           : std::nullopt;
    std::vector<unsigned int> reads;
    if (early) reads.push_back(grabber_->requestRows(monitor_.x, monitor_.y, *early));
    auto changed = fetchedRows(askAfterReads());
    if (changed)
        for (const RowSpan& rows : rowsOutside(*changed, early))
            reads.push_back(grabber_->requestRows(monitor_.x, monitor_.y, rows));
    if (!awaitReads(reads)) return std::nullopt;
    return changed;
}

// Scaled, the image is made anew from what changed: for each changed area,
// just the pixels its scaled area is made from land packed in the segment,
// so the server copies, and the scaler reads, no more than that.
std::optional<std::vector<RowSpan>> CaptureSession::readAreasPacked(const std::optional<RowSpan>& told) {
    packed_->clear();
    copies_.clear();
    std::vector<unsigned int> reads;
    bool placed = true;
    const auto read = [&](const RowSpan& source) {
        const auto at = packed_->place(source);
        if (at) reads.push_back(grabber_->requestArea(monitor_.x, monitor_.y, at->area, at->offset));
        placed = placed && at;
        return at;
    };
    if (told) {
        const RowSpan source = scaler_->sourceOf(scaler_->scaledArea(*told));
        if (atMostHalfTheMonitor(source)) read(source);
    }
    auto changed = fetchedRows(askAfterReads());
    for (const RowSpan& area : changed ? *changed : std::vector<RowSpan>{}) {
        const RowSpan scaled = scaler_->scaledArea(area);
        const RowSpan source = scaler_->sourceOf(scaled);
        auto copy = packed_->holding(source);
        if (!copy) copy = read(source);
        if (copy) copies_.push_back(ScaledCopy{scaled, *copy});
    }
    if (!awaitReads(reads) || !placed) return std::nullopt;
    return changed;
}

bool CaptureSession::awaitReads(const std::vector<unsigned int>& requests) {
    bool read = true;
    for (const unsigned int request : requests) read = grabber_->awaitRows(request) && read;
    return read;
}

// The monitor's areas in the answer to a fetch of the damaged region, in
// order and merged; nothing when there is no answer.
std::optional<std::vector<RowSpan>> CaptureSession::fetchedRows(unsigned int fetch) const {
    xcb_generic_error_t* error = nullptr;
    xcb_xfixes_fetch_region_reply_t* reply = xcb_xfixes_fetch_region_reply(
        connection_.xcb(), xcb_xfixes_fetch_region_cookie_t{fetch}, &error);
    std::free(error);
    if (!reply) return std::nullopt;
    const xcb_rectangle_t* areas = xcb_xfixes_fetch_region_rectangles(reply);
    std::vector<RowSpan> rows;
    for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(reply); ++i)
        if (const auto part = onMonitor(areas[i].x, areas[i].y, areas[i].width, areas[i].height)) rows.push_back(*part);
    std::free(reply);
    return mergedRows(std::move(rows));
}

// Whether reading `area` would copy no more than half the monitor's pixels.
bool CaptureSession::atMostHalfTheMonitor(const RowSpan& area) const {
    return 2 * int64_t{area.right - area.left} * (area.bottom - area.top) <= int64_t{monitor_.width} * monitor_.height;
}

// The part of a rectangle of the root window on the monitor, in the
// monitor's coordinates; nothing when none of it is.
std::optional<RowSpan> CaptureSession::onMonitor(int x, int y, int width, int height) const {
    const int top = std::max(y - monitor_.y, 0), bottom = std::min(y + height - monitor_.y, monitor_.height);
    const int left = std::max(x - monitor_.x, 0), right = std::min(x + width - monitor_.x, monitor_.width);
    if (top >= bottom || left >= right) return std::nullopt;
    return RowSpan{top, bottom, left, right};
}

}  // namespace kestrim::x11
