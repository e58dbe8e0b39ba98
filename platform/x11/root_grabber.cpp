#include "platform/x11/root_grabber.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdlib>

#include "platform/x11/area_scaler.h"

namespace kestrim::x11 {
namespace {

// Blue, green, red and a spare byte in memory: what the scaler and the
// encoder read.
bool isBgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

ImageView viewOf(const XImage* image) {
    return ImageView{reinterpret_cast<const uint8_t*>(image->data), image->width, image->height,
                     static_cast<size_t>(image->bytes_per_line)};
}

}  // namespace

// A private shared memory segment mapped into this process. Its mapping
// lives as long as the last grab that reads it, whatever the server does.
class RootGrabber::Segment {
public:
    explicit Segment(size_t bytes) {
        // This user only: a server running as another user cannot attach it,
        // and the grabber then reads with XGetImage instead.
        id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id_ < 0) return;
        void* address = shmat(id_, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) address_ = static_cast<char*>(address);
    }
    ~Segment() {
        if (address_) shmdt(address_);
        removeWhenUnused();
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Removed with its last user, even if the agent never gets to clean up.
    void removeWhenUnused() {
        if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
        id_ = -1;
    }
    int id() const { return id_; }
    char* address() const { return address_; }

private:
    int id_ = -1;
    char* address_ = nullptr;
};

std::unique_ptr<RootGrabber> RootGrabber::create(Display* display, Window root, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<RootGrabber> grabber(new RootGrabber(display, root, width, height));
    if (!grabber->attachSharedMemory()) {
        // Without XShm, one pixel tells the format.
        XImage* probe = XGetImage(display, root, 0, 0, 1, 1, AllPlanes, ZPixmap);
        const bool usable = probe && isBgrx(probe);
        if (probe) XDestroyImage(probe);
        if (!usable) return nullptr;
    }
    return grabber;
}

RootGrabber::RootGrabber(Display* display, Window root, int width, int height)
    : display_(display), root_(root), width_(width), height_(height) {}

RootGrabber::~RootGrabber() {
    if (segment_) detachSharedMemory();
}

bool RootGrabber::attachSharedMemory() {
    if (!XShmQueryExtension(display_)) return false;
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                             static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr, &info_,
                             static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    if (!image_) return false;
    auto segment = std::make_shared<Segment>(segmentBytes());
    if (!isBgrx(image_) || !segment->address()) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    info_.shmid = segment->id();
    info_.shmaddr = image_->data = segment->address();
    info_.readOnly = False;
    const bool attached = XShmAttach(display_, &info_);
    XSync(display_, False);
    segment->removeWhenUnused();
    segment_ = std::move(segment);
    // A refused attach shows only as an error: a first read tells.
    if (!attached || !XShmGetImage(display_, root_, image_, 0, 0, AllPlanes)) {
        detachSharedMemory();
        return false;
    }
    return true;
}

void RootGrabber::detachSharedMemory() {
    XShmDetach(display_, &info_);
    XSync(display_, False);
    image_->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(image_);
    image_ = nullptr;
    segment_.reset();
}

// The server writes the rows at their place in the segment: at the offset
// of the first, as wide as the image.
unsigned int RootGrabber::requestRows(int x, int y, const RowSpan& rows) {
    return requestArea(x, y, RowSpan{rows.top, rows.bottom, 0, width_},
                       static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(rows.top));
}

unsigned int RootGrabber::requestArea(int x, int y, const RowSpan& area, size_t offset) {
    return xcb_shm_get_image(XGetXCBConnection(display_), static_cast<xcb_drawable_t>(root_),
                             static_cast<int16_t>(x + area.left), static_cast<int16_t>(y + area.top),
                             static_cast<uint16_t>(area.right - area.left), static_cast<uint16_t>(area.bottom - area.top),
                             ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(info_.shmseg),
                             static_cast<uint32_t>(offset))
        .sequence;
}

// With room after the image for the scaler's reads past the end of its last
// row, which would otherwise fall off the mapping.
size_t RootGrabber::segmentBytes() const {
    return static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(image_->height) + AreaScaler::kOverreadBytes;
}

bool RootGrabber::awaitRows(unsigned int request) {
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply =
        xcb_shm_get_image_reply(XGetXCBConnection(display_), xcb_shm_get_image_cookie_t{request}, &error);
    const bool read = reply != nullptr;
    std::free(error);
    std::free(reply);
    return read;
}

RootGrab RootGrabber::segmentImage() const { return RootGrab{viewOf(image_), segment_}; }

std::optional<RootGrab> RootGrabber::grab(int x, int y) {
    if (segment_) {
        if (!XShmGetImage(display_, root_, image_, x, y, AllPlanes)) return std::nullopt;
        return RootGrab{viewOf(image_), segment_};
    }
    XImage* image = XGetImage(display_, root_, x, y, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    std::shared_ptr<XImage> owned(image, [](XImage* i) { XDestroyImage(i); });
    if (!isBgrx(image)) return std::nullopt;
    return RootGrab{viewOf(image), std::move(owned)};
}

}  // namespace kestrim::x11
