#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include "platform/image.h"

namespace kestrim::x11 {

class Connection;

// Pixels read from the root window. `pixels` keeps the view valid, also after
// the grabber and its connection are gone.
struct RootGrab {
    ImageView view;
    std::shared_ptr<const void> pixels;
};

// Reads rectangles of one size from the root window: into a shared memory
// segment of its own where the server offers MIT-SHM, else with GetImage.
// A shared segment is reused by the next grab, so grab again only once the
// previous grab is no longer read.
//
// Threads: one at a time, with the connection's lock held; the grabber must
// go before its connection is closed.
class RootGrabber {
public:
    // Null when the screen's pixels are not 32-bit BGRX.
    static std::unique_ptr<RootGrabber> create(Connection& connection, int width, int height);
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

    RootGrabber(Connection& connection, int width, int height);
    bool attachSharedMemory();
    void detachSharedMemory();
    size_t stride() const { return static_cast<size_t>(width_) * 4; }

    xcb_connection_t* xcb_;
    xcb_window_t root_;
    int width_;
    int height_;
    std::shared_ptr<Segment> segment_;
    uint32_t segmentId_ = 0;  // the server's name for the attached segment
};

}  // namespace kestrim::x11
