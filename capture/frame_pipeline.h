#pragma once

#include "capture/last_sent.h"
#include "core/clock.h"
#include "core/daemon_state.h"
#include "core/output_channel.h"
#include "core/packet.h"
#include "platform/capture_service.h"
#include "platform/desktop.h"
#include "platform/jpeg_encoder.h"

namespace kestrim {

// Turns captured samples into video packets: throttles them to the frame
// rate (a keyframe request lets one through at once), encodes the image as
// JPEG at the stored quality and sends it with the pointer position in one
// packet. Every sample it cannot use is dropped silently and changes nothing.
//
// Threads: the capture manager's delivery queue only, one sample at a time.
// Takes the daemon state's lock for a few field accesses at a time, never
// while encoding or sending.
class FramePipeline {
public:
    FramePipeline(DaemonState& state, Desktop& desktop, JpegEncoder& encoder, OutputChannel& output,
                  Clock& clock, LastSent& lastSent);

    void handleFrame(const CaptureSample& sample);

private:
    bool throttled(const StreamSettings& settings, double now) const;

    DaemonState& state_;
    Desktop& desktop_;
    JpegEncoder& encoder_;
    OutputChannel& output_;
    Clock& clock_;
    LastSent& lastSent_;
    // Reused from frame to frame: a fresh frame-sized buffer each time lets
    // the allocator's per-thread arenas grow without bound.
    Packet packet_;
};

}  // namespace kestrim
