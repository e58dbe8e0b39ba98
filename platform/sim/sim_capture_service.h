#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/serial_queue.h"
#include "platform/capture_service.h"

namespace kestrim {

class SimCaptureStream;

// A scripted capture service for tests. It records every request, holds each
// content, start and update completion until the test releases it (with
// success or an error), and lets the test deliver synthetic frames and stop
// a stream as if the system had. Stop requests complete at once.
//
// Threads: any thread may drive it. Completions and stop notices run on its
// own capture thread; the calls that release them wait until they have run.
class SimCaptureService final : public CaptureService {
public:
    SimCaptureService();
    ~SimCaptureService() override;

    // What content requests find from now on (one 1440x900 display, id 1, at first).
    void setDisplays(std::vector<CaptureDisplay> displays);
    // Makes adding an output to a stream fail.
    void refuseOutputs(bool refuse);
    // Releases every completion with success as soon as it is asked for.
    void completeAutomatically(bool automatic);
    // Whether streams take sample requests (they do at first); a request is
    // only recorded, the test delivers the sample.
    void sampleOnRequest(bool sample);
    // From now on a sample request is also answered, as a system would: a
    // frame of the configured size is taken soon after, on the delivery
    // queue (not waited for), stamped with `clock`'s time then, and goes to
    // the output. Null: only recorded again.
    void answerSampleRequests(Clock* clock);

    // The requests so far, one line each, e.g. "content", "create 1 display=1
    // 752x490 fps=30 depth=3", "start 1", "update 1 960x540 fps=15", "stop 1".
    std::vector<std::string> requests() const;
    void clearRequests();
    size_t pendingCompletions() const;
    // Runs the oldest held completion with success, or with `error`, and
    // waits for it. False when none is held.
    bool completeNext(std::optional<std::string> error = std::nullopt);
    // The streams made so far, in order; null past the end.
    std::shared_ptr<SimCaptureStream> stream(size_t index) const;
    size_t streamCount() const;

    void requestShareableContent(ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                std::weak_ptr<CaptureStreamDelegate> delegate) override;

private:
    friend class SimCaptureStream;
    using Held = std::function<void(std::optional<CaptureError>)>;

    void record(std::string request);
    void hold(Held completion);

    mutable std::mutex lock_;  // a leaf lock guarding the fields below
    std::vector<CaptureDisplay> displays_{{1, 1440, 900}};
    bool refuseOutputs_ = false;
    bool automatic_ = false;
    bool sampleOnRequest_ = true;
    Clock* answerClock_ = nullptr;
    std::vector<std::string> requests_;
    std::deque<Held> held_;
    std::vector<std::shared_ptr<SimCaptureStream>> streams_;
    SerialQueue captureThread_;  // last, so it ends first
};

class SimCaptureStream final : public CaptureStream, public std::enable_shared_from_this<SimCaptureStream> {
public:
    SimCaptureStream(SimCaptureService& service, int number, StreamConfiguration configuration,
                     std::weak_ptr<CaptureStreamDelegate> delegate);

    int number() const { return number_; }
    // The configuration in force: the one it was made with, or the last
    // update that succeeded.
    StreamConfiguration configuration() const;

    // Delivers one frame of the configured size, filled with one colour, on
    // the delivery queue, and waits until the output has handled it.
    void deliverFrame();
    void deliverFrameOfSize(int width, int height, std::optional<Point> pointer = std::nullopt);
    void deliverFrameWithoutImage();
    // A frame whose sample says where the pointer was (as CaptureSample::pointer).
    void deliverFrameWithPointer(Point fraction);
    // A frame whose pixels were taken at `takenAt` (as CaptureSample::takenAt).
    void deliverFrameTakenAt(double takenAt);
    // A sample saying the screen at `takenAt` still showed the last image
    // (CaptureSample::unchanged).
    void deliverUnchanged(double takenAt);
    // Stops as the system would (`byUser`: as the user's stop through the
    // system's control): the delegate hears of it on the capture thread;
    // waits until it has.
    void stopByItself(const std::string& error, bool byUser = false);
    // Waits until the delivery queue has run everything queued on it so far.
    void settle();
    // Whether the output used the last sample delivered.
    bool lastSampleUsed() const;

    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;
    bool samplesOnRequest() const override;
    void requestSample() override;

private:
    // A frame of the configured size, one colour, as `sample` describes it.
    void deliverFrameAs(const CaptureSample& sample);
    // Runs `use` with `sample` holding an image of that size and colour.
    void withFrame(CaptureSample sample, int width, int height,
                   const std::function<void(const CaptureSample&)>& use);
    // On the delivery queue, waited for.
    void deliver(const CaptureSample& sample);
    // Delivery queue: to the output, now.
    void handOver(const CaptureSample& sample);

    SimCaptureService& service_;
    const int number_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    mutable std::mutex lock_;  // a leaf lock guarding the fields below
    StreamConfiguration configuration_;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<DeliveryQueue> queue_;
    bool lastSampleUsed_ = false;
};

}  // namespace kestrim
