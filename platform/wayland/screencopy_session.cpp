#include "platform/wayland/screencopy_session.h"

#include <algorithm>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace kestrim::wayland {
namespace {

ScreencopySession& sessionOf(void* data) { return *static_cast<ScreencopySession*>(data); }

const zwlr_screencopy_frame_v1_listener kFrameListener{
    .buffer = [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride) { sessionOf(data).offerBuffer(format, width, height, stride); },
    .flags = [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { sessionOf(data).setFlags(flags); },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) { sessionOf(data).finish(true); },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { sessionOf(data).finish(false); },
    .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) { sessionOf(data).buffersOffered(); },
};

// The two wl_shm formats whose bytes are blue, green, red and one more: ImageView's order.
bool readable(uint32_t format) { return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888; }

}  // namespace

ScreencopySession::~ScreencopySession() {
    std::lock_guard guard(connection_.lock());
    dropFrame();
    buffer_.release();
}

std::optional<CaptureError> ScreencopySession::open(uint32_t displayId) {
    std::lock_guard guard(connection_.lock());
    if (connection_.lost()) return CaptureError{"no Wayland compositor"};
    if (!connection_.globals().screencopyManager || !connection_.globals().shm)
        return CaptureError{"the compositor offers no screen copy"};
    const auto& outputs = connection_.globals().outputs;
    if (std::none_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o->globalName == displayId; }))
        return CaptureError{"no such display"};
    displayId_ = displayId;
    return std::nullopt;
}

bool ScreencopySession::lost() {
    std::lock_guard guard(connection_.lock());
    return connection_.lost();
}

void ScreencopySession::dropFrame() {
    if (frame_) zwlr_screencopy_frame_v1_destroy(frame_);
    frame_ = nullptr;
    offered_.reset();
    state_ = State::Idle;
}

void ScreencopySession::request(bool onlyWhenChanged) {
    std::lock_guard guard(connection_.lock());
    dropFrame();
    const auto& outputs = connection_.globals().outputs;
    const auto output =
        std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o->globalName == displayId_; });
    if (output == outputs.end() || connection_.lost()) {
        state_ = State::Failed;
        return;
    }
    // The pointer is never drawn into the frames: cursor reports carry it.
    frame_ = zwlr_screencopy_manager_v1_capture_output(connection_.globals().screencopyManager, 0, (*output)->proxy);
    zwlr_screencopy_frame_v1_add_listener(frame_, &kFrameListener, this);
    onlyWhenChanged_ = onlyWhenChanged && connection_.globals().screencopyManagerVersion >= 2;
    yInverted_ = false;
    state_ = State::Waiting;
    connection_.flush();
}

void ScreencopySession::readEvents() {
    std::lock_guard guard(connection_.lock());
    connection_.readEvents();
    if (connection_.lost() && state_ == State::Waiting) state_ = State::Failed;
}

// Version 3 lists every buffer kind, then says it is done; earlier versions
// offer one shared-memory buffer, and the copy follows at once.
void ScreencopySession::offerBuffer(uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
    if (!readable(format) || offered_) return;
    offered_ =
        ShmFormat{format, static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(stride)};
    if (connection_.globals().screencopyManagerVersion < 3) buffersOffered();
}

void ScreencopySession::buffersOffered() {
    if (!frame_ || state_ != State::Waiting) return;
    if (!offered_ || !buffer_.prepare(connection_.globals().shm, *offered_)) {
        state_ = State::Failed;
        return;
    }
    if (onlyWhenChanged_)
        zwlr_screencopy_frame_v1_copy_with_damage(frame_, buffer_.buffer());
    else
        zwlr_screencopy_frame_v1_copy(frame_, buffer_.buffer());
    connection_.flush();
}

void ScreencopySession::finish(bool ready) {
    state_ = ready ? State::Ready : State::Failed;
    if (frame_) zwlr_screencopy_frame_v1_destroy(frame_);
    frame_ = nullptr;
}

int32_t ScreencopySession::transform() {
    std::lock_guard guard(connection_.lock());
    for (const auto& output : connection_.globals().outputs)
        if (output->globalName == displayId_) return output->transform;
    return WL_OUTPUT_TRANSFORM_NORMAL;
}

ImageView ScreencopySession::frame() const {
    const ShmFormat& f = buffer_.format();
    return ImageView{buffer_.pixels(), f.width, f.height, static_cast<size_t>(f.stride)};
}

}  // namespace kestrim::wayland
