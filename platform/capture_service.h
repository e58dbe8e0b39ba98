#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/delivery_queue.h"
#include "platform/geometry.h"
#include "platform/image.h"

namespace kestrim {

// A display the capture service can record, sized in the units of the
// desktop's coordinates (Desktop::mainDisplayBounds): pixels on X11, where
// a point is a pixel, and points on macOS, where a Retina display has more
// pixels than points. The images a stream delivers are sized in pixels,
// as its configuration asks.
struct CaptureDisplay {
    uint32_t id = 0;  // as Desktop::mainDisplayId names displays
    int64_t width = 0;
    int64_t height = 0;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;
};

struct CaptureError {
    std::string message;
    // The user ended the capture through the system's own control, which
    // the agent must respect: it does not start capture again by itself.
    bool stoppedByUser = false;
};

// What a stream records: one whole display, no window left out.
struct ContentFilter {
    CaptureDisplay display;
};

// How a stream delivers. Images are always 4 bytes a pixel in the order of
// ImageView, and the pointer is never drawn into them.
struct StreamConfiguration {
    int64_t width = 0;  // of the delivered images, in pixels
    int64_t height = 0;
    double minimumFrameInterval = 1.0 / 60;  // seconds between two samples, at least
    int queueDepth = 3;  // samples that may wait for the output at once
};

// One captured sample. The image is absent when the sample carries no
// pixels; when present, its pixels are valid only during the call that
// delivers the sample.
struct CaptureSample {
    const ImageView* image = nullptr;
    // Where the backend knows it, the rows of the image (and columns within
    // them) that may differ from the stream's previous sample (valid as long
    // as the image); null when any row may.
    const std::vector<RowSpan>* changedRows = nullptr;
    // Where the backend read it with the image: the pointer's place on the
    // display, as fractions of its width and height from its top-left corner
    // (off the display below 0 or from 1 on); absent when unknown.
    std::optional<Point> pointer = std::nullopt;
    // When the screen was read for this sample, in seconds on SystemClock's
    // scale (CLOCK_MONOTONIC on Linux, mach_absolute_time on macOS): a moment
    // no later than the first of its pixels was read, so that everything it
    // shows was on the screen then or later. A stream that asks for the
    // pixels reads the clock just before it asks; one that takes the system's
    // stamp subtracts whatever time the system may spend composing a frame
    // before the moment it stamps. Early is safe, late is not: a numbered
    // KEYFRAME is answered by the first sample stamped strictly after the
    // agent read the line, and a sample without a stamp answers none.
    std::optional<double> takenAt = std::nullopt;
    // For a stream that delivers only on change: a sample without an image,
    // saying that the screen, looked at `takenAt`, still showed the image of
    // this stream's last sample with one (the system's idle frame). The
    // numbered KEYFRAMEs asked before then are answered with the last frame
    // again, if that frame was made of that image. Never declined; only once
    // the stream has delivered an image.
    bool unchanged = false;
};

class CaptureStream;

// Receives a stream's samples.
class CaptureStreamOutput {
public:
    virtual ~CaptureStreamOutput() = default;
    // Called on the delivery queue given to addOutput, one sample at a time.
    // False when the output dropped the sample (too soon after the one
    // before, for one): a stream that delivers only on change then delivers
    // again later, so that the last change is never left unseen.
    virtual bool didOutputSample(CaptureStream& stream, const CaptureSample& sample) = 0;
};

// Hears that a stream stopped by itself (not after a stop request).
class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    // Called on a capture thread of the service, at most once per stream.
    virtual void didStop(CaptureStream& stream, const CaptureError& error) = 0;
};

// Completions that carry only success (nothing) or an error.
using CaptureCompletion = std::function<void(std::optional<CaptureError>)>;

// One capture stream of one display.
//
// Threads: every operation may be called from any thread and returns at
// once; each completion runs later on a capture thread of the service, never
// on the caller's thread and never on the delivery queue. The stream holds
// its output and delegate weakly and calls neither once they are gone.
// Lifetime: dropping the last reference to a running stream stops it without
// a completion.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Samples go to `output` on `queue` from the start on. False when the
    // output cannot be added; a backend may take only queues of the kind
    // makeVideoQueue makes on its platform.
    virtual bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) = 0;
    virtual void start(CaptureCompletion completion) = 0;
    // A new configuration for the running stream; on success later samples
    // follow it. On error the old one stays in force.
    virtual void update(const StreamConfiguration& configuration, CaptureCompletion completion) = 0;
    // Ends the stream; the completion's argument means nothing.
    virtual void stop(CaptureCompletion completion) = 0;

    // Whether requestSample works: false where the system delivers only on
    // change and cannot be asked for a picture (the default).
    virtual bool samplesOnRequest() const { return false; }
    // For a KEYFRAME: asks for one sample of the display as it is now, its
    // pixels read after this call (and stamped so, CaptureSample::takenAt),
    // delivered at once, whatever the minimum frame interval, even when
    // nothing changed. A sample taken before and not yet delivered goes first,
    // as it is, and without waiting for its moment. Does nothing where
    // samplesOnRequest is false: such a stream answers numbered KEYFRAMEs
    // only with its next change, or with an `unchanged` sample.
    virtual void requestSample() {}
};

// The desktop's screen capture.
//
// Threads: as CaptureStream's.
class CaptureService {
public:
    using ContentCompletion =
        std::function<void(std::optional<ShareableContent> content, std::optional<CaptureError> error)>;

    virtual ~CaptureService() = default;

    // The displays that can be captured now.
    virtual void requestShareableContent(ContentCompletion completion) = 0;
    // A new, not yet started stream; null when none can be made.
    virtual std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                                        const StreamConfiguration& configuration,
                                                        std::weak_ptr<CaptureStreamDelegate> delegate) = 0;
};

}  // namespace kestrim
