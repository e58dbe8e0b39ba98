#include "platform/x11/root_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "platform/x11/area_scaler.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

// Blue, green, red and a spare byte in memory, four bytes a pixel with no
// padding between rows: what the scaler and the encoder read.
bool screenIsBgrx(Connection& connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection.xcb());
    if (!setup || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    const xcb_screen_t& screen = connection.screen();
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth) fourBytes = f.data->bits_per_pixel == 32;
    if (!fourBytes) return false;
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen.root_visual)
                return visual.data->red_mask == 0xFF0000 && visual.data->green_mask == 0xFF00 &&
                       visual.data->blue_mask == 0xFF;
    return false;
}

}  // namespace

// A private shared memory segment mapped into this process. Its mapping
// lives as long as the last grab that reads it, whatever the server does.
class RootGrabber::Segment {
public:
    explicit Segment(size_t bytes) {
        // This user only: a server running as another user cannot attach it,
        // and the grabber then reads with GetImage instead.
        id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id_ < 0) return;
        void* address = shmat(id_, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) address_ = static_cast<uint8_t*>(address);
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
    uint8_t* address() const { return address_; }

private:
    int id_ = -1;
    uint8_t* address_ = nullptr;
};

std::unique_ptr<RootGrabber> RootGrabber::create(Connection& connection, int width, int height) {
    if (width <= 0 || height <= 0 || !screenIsBgrx(connection)) return nullptr;
    std::unique_ptr<RootGrabber> grabber(new RootGrabber(connection, width, height));
    if (connection.offers(xcb_shm_id)) grabber->attachSharedMemory();
    return grabber;
}

RootGrabber::RootGrabber(Connection& connection, int width, int height)
    : xcb_(connection.xcb()), root_(connection.root()), width_(width), height_(height) {}

RootGrabber::~RootGrabber() {
    if (segment_) detachSharedMemory();
}

bool RootGrabber::attachSharedMemory() {
    if (!Owned<xcb_shm_query_version_reply_t>(xcb_shm_query_version_reply(xcb_, xcb_shm_query_version(xcb_), nullptr)))
        return false;
    auto segment = std::make_shared<Segment>(segmentBytes());
    if (!segment->address()) return false;
    segmentId_ = xcb_generate_id(xcb_);
    const Owned<xcb_generic_error_t> refused{
        xcb_request_check(xcb_, xcb_shm_attach_checked(xcb_, segmentId_, static_cast<uint32_t>(segment->id()), 0))};
    segment->removeWhenUnused();
    segment_ = std::move(segment);
    // A first read tells whether the server can really write there.
    if (refused || !awaitRows(requestRows(0, 0, RowSpan{0, 1}))) {
        detachSharedMemory();
        return false;
    }
    return true;
}

void RootGrabber::detachSharedMemory() {
    xcb_shm_detach(xcb_, segmentId_);
    xcb_flush(xcb_);
    segment_.reset();
}

// The server writes the rows at their place in the segment: at the offset
// of the first, as wide as the image.
unsigned int RootGrabber::requestRows(int x, int y, const RowSpan& rows) {
    return requestArea(x, y, RowSpan{rows.top, rows.bottom, 0, width_}, stride() * static_cast<size_t>(rows.top));
}

unsigned int RootGrabber::requestArea(int x, int y, const RowSpan& area, size_t offset) {
    return xcb_shm_get_image(xcb_, root_, static_cast<int16_t>(x + area.left), static_cast<int16_t>(y + area.top),
                             static_cast<uint16_t>(area.right - area.left), static_cast<uint16_t>(area.bottom - area.top),
                             ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segmentId_, static_cast<uint32_t>(offset))
        .sequence;
}

// With room after the image for the scaler's reads past the end of its last
// row, which would otherwise fall off the mapping.
size_t RootGrabber::segmentBytes() const {
    return stride() * static_cast<size_t>(height_) + AreaScaler::kOverreadBytes;
}

bool RootGrabber::awaitRows(unsigned int request) {
    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_shm_get_image_reply_t> reply{
        xcb_shm_get_image_reply(xcb_, xcb_shm_get_image_cookie_t{request}, &error)};
    std::free(error);
    return reply != nullptr;
}

RootGrab RootGrabber::segmentImage() const {
    return RootGrab{ImageView{segment_->address(), width_, height_, stride()}, segment_};
}

std::optional<RootGrab> RootGrabber::grab(int x, int y) {
    if (segment_) {
        if (!awaitRows(requestRows(x, y, RowSpan{0, height_}))) return std::nullopt;
        return segmentImage();
    }
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(xcb_,
                            xcb_get_image(xcb_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                          static_cast<int16_t>(y), static_cast<uint16_t>(width_),
                                          static_cast<uint16_t>(height_), ~0u),
                            nullptr);
    if (!reply) return std::nullopt;
    std::shared_ptr<xcb_get_image_reply_t> owned(reply, FreeWithFree{});
    if (static_cast<size_t>(xcb_get_image_data_length(reply)) < stride() * static_cast<size_t>(height_))
        return std::nullopt;
    return RootGrab{ImageView{xcb_get_image_data(reply), width_, height_, stride()}, std::move(owned)};
}

}  // namespace kestrim::x11
