#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/keyframe_answers.h"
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
// JPEG at the stored quality and sends it with the pointer position (the
// sample's, where it carries one) in one packet. Every sample it cannot use
// is dropped silently and changes nothing. The encoder hears which rows
// changed since the last JPEG, where known, and that a keyframe starts afresh.
//
// Where the stream cannot be asked for a picture of a still screen, a
// keyframe request is answered with the last frame again: its JPEG as it
// was, or encoded anew from a copy of its pixels when the quality changed.
//
// A numbered keyframe request is answered by the first frame taken after it
// (KeyframeAnswers), which carries its number and goes out at once like a
// keyframe. The last frame again answers one only where the stream said the
// screen was still unchanged after the request.
//
// Threads: the capture manager's delivery queue only, one sample at a time.
// Takes the daemon state's lock for a few field accesses at a time, never
// while encoding or sending.
class FramePipeline {
public:
    FramePipeline(DaemonState& state, Desktop& desktop, JpegEncoder& encoder, OutputChannel& output,
                  Clock& clock, LastSent& lastSent, KeyframeAnswers& answers);

    // True when the sample went out. `keepPixels`: copy them, so that
    // repeatLastFrame can encode them again.
    bool handleFrame(const CaptureSample& sample, bool keepPixels);
    // Answers a pending keyframe request with the last frame sent; does
    // nothing when none is pending, streaming is off or no frame went out yet.
    void repeatLastFrame();

private:
    bool throttled(const StreamSettings& settings, double now) const;
    // An `unchanged` sample: the last frame again, for the numbered requests
    // asked before it, if that frame shows the stream's last image.
    void answerWithLastFrame(std::optional<double> takenAt);
    // The last frame again, encoded anew when the quality changed and its
    // pixels were kept; nothing when there is none or it cannot be encoded.
    // `stillAt`: when the stream saw the screen still show it, which answers
    // the numbered requests asked before.
    void resendLastFrame(const StreamSettings& settings, std::optional<double> stillAt);
    bool encode(const ImageView& image, double quality, const EncodeHint& hint);
    // `pointer`: where the sample says the pointer was (as
    // CaptureSample::pointer); else the desktop is asked. `answerNumber`: the
    // numbered request the frame answers, 0 for none.
    void send(double now, std::optional<Point> pointer, uint16_t answerNumber);

    DaemonState& state_;
    Desktop& desktop_;
    JpegEncoder& encoder_;
    OutputChannel& output_;
    Clock& clock_;
    LastSent& lastSent_;
    KeyframeAnswers& answers_;
    // Reused from frame to frame: a fresh frame-sized buffer each time lets
    // the allocator's per-thread arenas grow without bound.
    Packet packet_;

    // The last JPEG made: the encoder's bytes, valid until its next call.
    std::optional<std::span<const uint8_t>> jpeg_;
    FrameSize jpegSize_;
    double jpegQuality_ = 0;
    std::vector<uint8_t> keptPixels_;  // the last frame's, rows packed; empty unless kept
    // A sample was dropped since the last JPEG: the changes it carried are
    // not in the next sample's changed rows.
    bool missedChanges_ = false;
};

}  // namespace kestrim
