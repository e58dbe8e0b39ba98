#pragma once

#include <cstdint>
#include <optional>

#include "platform/capture_service.h"
#include "platform/image.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_screencopy_frame_v1;

namespace kestrim::wayland {

// What one capture stream holds on the compositor: a connection of its own,
// the output it records and the shared-memory buffer frames are copied into.
// A frame is asked for, then copied once the compositor has one: at once, or
// only when the output changed (a still screen then costs nothing).
//
// Threads: one at a time (the stream's capture thread opens it, its grab
// thread uses and closes it). The connection's lock is taken inside.
class ScreencopySession {
public:
    ScreencopySession() = default;
    ~ScreencopySession();
    ScreencopySession(const ScreencopySession&) = delete;
    ScreencopySession& operator=(const ScreencopySession&) = delete;

    std::optional<CaptureError> open(uint32_t displayId);

    enum class State { Idle, Waiting, Ready, Failed };
    // Asks for a frame; one asked for before and not yet taken is dropped.
    void request(bool onlyWhenChanged);
    // Takes in what the compositor sent, without waiting.
    void readEvents();
    State state() const { return state_; }
    // The frame, once Ready: the output at its own size, its rows bottom to
    // top when yInverted(). Valid until the next request.
    ImageView frame() const;
    bool yInverted() const { return yInverted_; }
    // How the output turns what it shows (wl_output's transform), as last told.
    int32_t transform();

    bool lost();
    int fd() const { return wl_display_get_fd(connection_.display()); }

    // Called by the frame's listener.
    void offerBuffer(uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
    void buffersOffered();
    void setFlags(uint32_t flags) { yInverted_ = flags & 1; }
    void finish(bool ready);

private:
    void dropFrame();

    Connection connection_;  // first, so that it closes last
    uint32_t displayId_ = 0;
    zwlr_screencopy_frame_v1* frame_ = nullptr;
    bool onlyWhenChanged_ = false;
    std::optional<ShmFormat> offered_;  // the buffer the frame in flight wants
    ShmBuffer buffer_;
    bool yInverted_ = false;
    State state_ = State::Idle;
};

}  // namespace kestrim::wayland
