#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/capture_service.h"
#include "platform/x11/area_scaler.h"
#include "platform/x11/packed_areas.h"
#include "platform/x11/root_grabber.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {

// What one capture stream holds on the X server: a connection of its own,
// the monitor it records (followed as RandR moves or resizes it), an XDamage
// watch on the root window, and the buffers a grab lands in.
//
// Threads: one at a time (the stream's capture thread opens it, its grab
// thread uses and closes it). The connection's lock is taken inside.
class CaptureSession {
public:
    CaptureSession() = default;
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    std::optional<CaptureError> open(uint32_t displayId, const StreamConfiguration& configuration);
    // New buffers for a new configuration. False when none can be made.
    bool configure(const StreamConfiguration& configuration);

    // True when something changed on the monitor since the last call (always
    // true without XDamage), or the monitor moved or changed size. Never waits.
    bool drainEvents();
    // Lists the monitors again (RandR sends no event for some changes): true
    // when the monitor moved or changed size.
    bool recheckMonitor();
    // True once RandR no longer lists the monitor.
    bool monitorGone() const { return monitorGone_; }
    struct Grab {
        RootGrab image;
        // The rows of the image (and columns within them) that changed since
        // the last grab, where XDamage tells; nothing: any row may have.
        std::optional<std::vector<RowSpan>> changedRows;
        // The pointer as CaptureSample::pointer, read with the image.
        std::optional<Point> pointer;
    };
    // Reads the monitor, scaled to the configured size, and where the pointer
    // is: asked with the grab's requests, its answer costs no round trip of
    // its own. The buffers are reused by the next grab, so grab again only
    // once this one is no longer read; the result keeps its pixels alive on
    // its own. Where XDamage and shared memory allow, only what changed is
    // read (whole rows at the monitor's size, just the changed areas when
    // scaled) and scaled: the buffers keep the rest from the grabs before.
    std::optional<Grab> grab();
    // Finds the monitor again after a failed grab: false when it is gone or
    // reaches past the screen; new buffers when it changed size.
    bool refindMonitor();

    const StreamConfiguration& configuration() const { return configuration_; }
    bool lost() const { return connection_.lost(); }
    int fd() const { return connection_.fd(); }

private:
    // A scaled area of the next image, and where the pixels it is made from
    // lie in the segment.
    struct ScaledCopy {
        RowSpan scaled;
        PackedAreas::Placed source;
    };

    bool findMonitor();
    bool monitorOnScreen();
    // With the lock held:
    void watchDamage();
    // Takes in one event: true when it tells of a change on the monitor.
    bool takeEvent(const xcb_generic_event_t& event, bool& layoutChanged);
    std::optional<std::vector<RowSpan>> readDamaged();
    bool takeDamage();
    unsigned int askAfterReads();
    void askPointer();
    std::optional<std::vector<RowSpan>> readRowsInPlace(const std::optional<RowSpan>& told);
    std::optional<std::vector<RowSpan>> readAreasPacked(const std::optional<RowSpan>& told);
    bool awaitReads(const std::vector<unsigned int>& requests);
    std::optional<std::vector<RowSpan>> fetchedRows(unsigned int fetch) const;
    std::optional<Point> pointerAnswer(unsigned int request);
    void scale(const RootGrab& grabbed, bool whole);
    bool followMonitor();
    bool prepareBuffers();

    std::optional<RowSpan> onMonitor(int x, int y, int width, int height) const;
    bool atMostHalfTheMonitor(const RowSpan& area) const;

    Connection connection_;  // first, so that it closes last
    uint32_t displayId_ = 0;
    Monitor monitor_;
    uint32_t damage_ = 0;
    uint32_t damagedRegion_ = 0;  // what XDamage had collected at the last grab
    std::optional<RowSpan> toldArea_;  // what damage events told of since the last grab, as one rectangle
    int damageEventBase_ = -1;
    bool wholeGrabNeeded_ = true;  // the buffers do not yet hold the whole monitor
    int randrEventBase_ = -1;
    bool monitorGone_ = false;
    StreamConfiguration configuration_;
    std::unique_ptr<RootGrabber> grabber_;  // the monitor at its own size
    // Where the configured size differs from the monitor's:
    std::optional<AreaScaler> scaler_;
    std::shared_ptr<std::vector<uint8_t>> scaled_;  // the scaled image
    std::optional<PackedAreas> packed_;             // where a grab's reads lie in the segment, with shared memory
    std::vector<ScaledCopy> copies_;                // what the last reads are scaled into
    std::optional<unsigned int> pointerQuery_;      // the grab's question for the pointer, once asked
};

}  // namespace kestrim::x11
