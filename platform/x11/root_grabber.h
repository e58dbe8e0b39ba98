#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <optional>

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

    // Reading part of the rectangle, only with shared memory: requestRows
    // asks the server for rows `rows` of the rectangle at (x, y) without
    // waiting, so that it leaves with other requests; awaitRows waits for
    // the answer, false when they could not be read. Every request must be
    // awaited. Rows not read keep what the reads before put there, and
    // `rows` must lie within the rectangle.
    unsigned int requestRows(int x, int y, const RowSpan& rows);
    // The same for the part `area` of the rectangle (rows and columns), but
    // landing anywhere in the segment: `offset` bytes into it, each of its
    // rows right after the one before. It must fit within segmentBytes.
    unsigned int requestArea(int x, int y, const RowSpan& area, size_t offset);
    bool awaitRows(unsigned int request);
    // The rectangle as the reads so far left it.
    RootGrab segmentImage() const;
    bool usesSharedMemory() const { return segment_ != nullptr; }
    // The segment's size, spare bytes after the rectangle included.
    size_t segmentBytes() const;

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
