#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace kestrim::x11 {

// Pixels read from the root window. `pixels` keeps the view valid, also after
// the grabber and its connection are gone.
struct RootGrab {
    ImageView view;
    std::shared_ptr<const void> pixels;
};

// Reads rectangles of one size from the root window: into a shared memory
// segment of its own where the server offers XShm, else with XGetImage.
// A shared segment is reused by the next grab, so grab again only once the
// previous grab is no longer read.
//
// Threads: one at a time, with the connection's lock held; the grabber must
// go before its connection is closed.
class RootGrabber {
public:
    // Null when the screen's pixels are not 32-bit BGRX.
    static std::unique_ptr<RootGrabber> create(Display* display, Window root, int width, int height);
    ~RootGrabber();
    RootGrabber(const RootGrabber&) = delete;
    RootGrabber& operator=(const RootGrabber&) = delete;

    // The rectangle at (x, y) of the grabber's size, or nothing when it
    // cannot be read (it lies outside the screen, the server is gone).
    std::optional<RootGrab> grab(int x, int y);
    // The same, reading only rows `rows` of it from the server: the others
    // keep what the last grab read. Only with shared memory.
    std::optional<RootGrab> grabRows(int x, int y, const std::vector<RowSpan>& rows);
    bool usesSharedMemory() const { return segment_ != nullptr; }

private:
    class Segment;

    RootGrabber(Display* display, Window root, int width, int height);
    bool attachSharedMemory();
    void detachSharedMemory();

    Display* display_;
    Window root_;
    int width_;
    int height_;
    std::shared_ptr<Segment> segment_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;  // over the segment's memory
};

}  // namespace kestrim::x11
