#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/geometry.h"
#include "platform/image.h"

namespace kestrim::gnome {

// A consumer of one screen-cast stream's PipeWire node, on a PipeWire loop
// that its owner drives: connects to the session's PipeWire daemon, takes
// the frames mutter sends (only when the screen changed: a still screen
// sends one and then nothing) and the pointer's place, which mutter sends
// with each frame and in frames of its own, without pixels, as the
// pointer moves.
//
// The newest frame's buffer is kept until a newer one comes, so that it
// can be taken again at any time (a keyframe, a new size); every other
// buffer goes straight back to mutter.
//
// Threads: one, which makes, opens, drives and destroys it (the grab
// thread); PipeWire's own threads hand their calls to its loop.
class ScreenCastConsumer {
public:
    ScreenCastConsumer();
    ~ScreenCastConsumer();
    ScreenCastConsumer(const ScreenCastConsumer&) = delete;
    ScreenCastConsumer& operator=(const ScreenCastConsumer&) = delete;

    // The most frames a second it asks mutter for.
    static constexpr int kMostFramesPerSecond = 60;

    // Connects to `node` and waits (up to `seconds`) until the stream is set
    // up; the reason when it fails.
    std::optional<std::string> open(uint32_t node, Clock& clock, double seconds);

    // Readable when PipeWire has something for dispatch().
    int fd() const;
    // Handles everything PipeWire sent, without waiting.
    void dispatch();
    // The stream ended or broke, or mutter went away.
    bool failed() const { return failed_; }

    // The newest frame, valid until the next dispatch(); none before the first.
    std::optional<ImageView> frame() const;
    // When its pixels were taken (frameTakenAt).
    double frameTakenAt() const { return frameTakenAt_; }
    // Counts the frames that came: a new number is a new picture.
    uint64_t frameNumber() const { return frameNumber_; }
    // Where mutter last showed the pointer, in the frames' pixels, if it
    // told since the last call.
    std::optional<Point> takePointer();

    // Called by the listeners, during dispatch().
    void stateChanged(pw_stream_state state);
    void formatChanged(const spa_pod* format);
    void buffersGone(pw_buffer* buffer);
    void buffersReady();
    void coreFailed() { failed_ = true; }

private:
    void readPointer(spa_buffer* buffer);

    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook coreListener_{};
    spa_hook streamListener_{};

    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    bool failed_ = false;
    int32_t width_ = 0, height_ = 0;
    Clock* clock_ = nullptr;  // set by open
    pw_buffer* kept_ = nullptr;  // the newest frame's
    double frameTakenAt_ = 0;
    uint64_t frameNumber_ = 0;
    std::optional<Point> pointer_;
};

}  // namespace kestrim::gnome
