#pragma once

#import <ScreenCaptureKit/ScreenCaptureKit.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/clock.h"
#include "platform/capture_service.h"
#include "platform/macos/screen_sample_flow.h"

@class KestrimStreamReceiver;

namespace kestrim::macos {

// One ScreenCaptureKit stream of one display. The system hands each sample
// to a receiver object on the dispatch queue of the video queue, inside an
// autorelease pool of its own; what becomes of it is ScreenSampleFlow's
// decision. A picture goes to the output as an ImageView of its pixel buffer
// (platformBuffer) whose pixels are not mapped for the CPU; a declined one
// stays retained (one of the stream's queueDepth buffers) while it is kept.
// Samples are stamped from the system's display time, less one refresh of
// the display, whose rate is read when the stream is made and at each update.
// The system cannot be asked for a picture (samplesOnRequest is false): a
// numbered KEYFRAME is answered by the next change, or by the next idle
// sample while the screen stays still.
// The stream counts as lost when ScreenSampleFlow finds it stalled.
//
// Threads: as CaptureStream's. Completions and the stop notice run on the
// service's completion queue.
// Lifetime: the receiver holds the stream weakly, and each completion keeps
// the system's stream alive until it has run. Dropping the last reference
// to a started stream asks the system to stop it.
class MacCaptureStream final : public CaptureStream, public std::enable_shared_from_this<MacCaptureStream> {
public:
    // Null when the system makes no stream of `filter`, which shows `display`.
    static std::shared_ptr<MacCaptureStream> create(CGDirectDisplayID display, SCContentFilter* filter,
                                                    SCStreamConfiguration* configuration,
                                                    std::weak_ptr<CaptureStreamDelegate> delegate,
                                                    dispatch_queue_t completionQueue, const Clock& clock);
    ~MacCaptureStream() override;
    MacCaptureStream(const MacCaptureStream&) = delete;
    MacCaptureStream& operator=(const MacCaptureStream&) = delete;

    // Takes only the dispatch queues that makeVideoQueue makes here.
    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;
    bool deliveryLost() const override;

    // From the receiver: a sample of the screen, on the video queue.
    void deliver(CMSampleBufferRef sample);
    // From the receiver: the system ended the stream, on a framework queue.
    void stoppedByItself(NSError* error);

private:
    using ErrorHandler = void (^)(NSError*);

    MacCaptureStream(CGDirectDisplayID display, std::weak_ptr<CaptureStreamDelegate> delegate,
                     dispatch_queue_t completionQueue, const Clock& clock);
    ErrorHandler completionHandler(CaptureCompletion completion) const;
    std::shared_ptr<CaptureStreamOutput> currentOutput();
    // Hands a sample, with the picture's pixel buffer where it has one, to
    // the output: false when it declined it.
    bool offer(const ScreenSampleFlow::Frame& picture, CaptureSample sample);

    const CGDirectDisplayID display_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    dispatch_queue_t completionQueue_;
    const Clock& clock_;
    ScreenSampleFlow flow_;
    KestrimStreamReceiver* receiver_ = nil;
    SCStream* stream_ = nil;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopRequested_{false};

    std::mutex lock_;  // a leaf lock guarding the two fields below
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<DeliveryQueue> queue_;  // kept while the system may deliver onto it
};

}  // namespace kestrim::macos
