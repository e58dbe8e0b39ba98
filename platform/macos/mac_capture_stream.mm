#include "platform/macos/mac_capture_stream.h"

#include <cmath>
#include <optional>

#include "core/macos/dispatch_delivery_queue.h"
#include "platform/macos/screen_stream_configuration.h"
#include "platform/macos/stream_stop.h"

namespace kestrim::macos {
namespace {

// The system's description of a sample: one dictionary of attachments.
NSDictionary* frameInfoOf(CMSampleBufferRef sample) {
    NSArray* attachments = (__bridge NSArray*)CMSampleBufferGetSampleAttachmentsArray(sample, false);
    return attachments.firstObject;
}

ScreenFrameStatus frameStatusOf(NSDictionary* info) {
    NSNumber* status = [info objectForKey:SCStreamFrameInfoStatus];
    if (!status) return ScreenFrameStatus::Unknown;
    switch (static_cast<SCFrameStatus>(status.integerValue)) {
    case SCFrameStatusComplete: return ScreenFrameStatus::Complete;
    case SCFrameStatusIdle: return ScreenFrameStatus::Idle;
    case SCFrameStatusBlank: return ScreenFrameStatus::Blank;
    case SCFrameStatusSuspended: return ScreenFrameStatus::Suspended;
    case SCFrameStatusStarted: return ScreenFrameStatus::Started;
    case SCFrameStatusStopped: return ScreenFrameStatus::Stopped;
    }
    return ScreenFrameStatus::Unknown;
}

// When the window server showed the sample, in seconds of the host time
// clock, which counts mach_absolute_time as SystemClock does: its display
// time (mach ticks) where it gives one, else its presentation time (on that
// clock). Absent when neither is a number.
std::optional<double> shownAtOf(CMSampleBufferRef sample, NSDictionary* info) {
    NSNumber* displayTime = [info objectForKey:SCStreamFrameInfoDisplayTime];
    const CMTime shown = displayTime ? CMClockMakeHostTimeFromSystemUnits(displayTime.unsignedLongLongValue)
                                     : CMSampleBufferGetPresentationTimeStamp(sample);
    const double seconds = CMTimeGetSeconds(shown);  // NaN or infinite where invalid
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// 0 where the display has no mode or its mode gives no rate (as many
// built-in panels do).
double refreshRateOf(CGDirectDisplayID display) {
    CGDisplayModeRef mode = CGDisplayCopyDisplayMode(display);
    if (!mode) return 0;
    const double hertz = CGDisplayModeGetRefreshRate(mode);
    CGDisplayModeRelease(mode);
    return hertz;
}

// The sample's picture, retained while the frame lives; null when it has
// none in the layout of ImageView.
ScreenSampleFlow::Frame frameOf(CMSampleBufferRef sample) {
    CVImageBufferRef buffer = CMSampleBufferGetImageBuffer(sample);
    if (!buffer || CVPixelBufferGetPixelFormatType(buffer) != kCVPixelFormatType_32BGRA) return nullptr;
    return ScreenSampleFlow::Frame(CVPixelBufferRetain(buffer), [](const void* kept) {
        CVPixelBufferRelease(static_cast<CVPixelBufferRef>(const_cast<void*>(kept)));
    });
}

}  // namespace
}  // namespace kestrim::macos

@interface KestrimStreamReceiver : NSObject <SCStreamOutput, SCStreamDelegate>
- (instancetype)initWithStream:(std::weak_ptr<kestrim::macos::MacCaptureStream>)stream;
@end

@implementation KestrimStreamReceiver {
    std::weak_ptr<kestrim::macos::MacCaptureStream> _stream;
}

- (instancetype)initWithStream:(std::weak_ptr<kestrim::macos::MacCaptureStream>)stream {
    if ((self = [super init])) _stream = std::move(stream);
    return self;
}

- (void)stream:(SCStream*)stream didOutputSampleBuffer:(CMSampleBufferRef)sampleBuffer ofType:(SCStreamOutputType)type {
    if (type != SCStreamOutputTypeScreen || !CMSampleBufferIsValid(sampleBuffer)) return;
    // Drained per sample, so one frame's images and buffers are gone before the next.
    @autoreleasepool {
        if (const auto owner = _stream.lock()) owner->deliver(sampleBuffer);
    }
}

- (void)stream:(SCStream*)stream didStopWithError:(NSError*)error {
    if (auto owner = _stream.lock()) owner->stoppedByItself(error);
}

@end

namespace kestrim::macos {

std::shared_ptr<MacCaptureStream> MacCaptureStream::create(CGDirectDisplayID display, SCContentFilter* filter,
                                                           SCStreamConfiguration* configuration,
                                                           std::weak_ptr<CaptureStreamDelegate> delegate,
                                                           dispatch_queue_t completionQueue, const Clock& clock) {
    std::shared_ptr<MacCaptureStream> made(new MacCaptureStream(display, std::move(delegate), completionQueue, clock));
    made->flow_.setRefreshRate(refreshRateOf(display));
    made->receiver_ = [[KestrimStreamReceiver alloc] initWithStream:made];
    made->stream_ = [[SCStream alloc] initWithFilter:filter configuration:configuration delegate:made->receiver_];
    if (!made->stream_) return nullptr;
    return made;
}

MacCaptureStream::MacCaptureStream(CGDirectDisplayID display, std::weak_ptr<CaptureStreamDelegate> delegate,
                                   dispatch_queue_t completionQueue, const Clock& clock)
    : display_(display),
      delegate_(std::move(delegate)),
      completionQueue_(completionQueue),
      clock_(clock),
      flow_([this](const ScreenSampleFlow::Frame& picture, CaptureSample sample) { return offer(picture, sample); }) {}

MacCaptureStream::~MacCaptureStream() {
    if (!started_ || stopRequested_) return;
    @autoreleasepool {
        SCStream* stream = stream_;
        [stream stopCaptureWithCompletionHandler:^(NSError*) {
            (void)stream;  // alive until stopped
        }];
    }
}

bool MacCaptureStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) {
    const auto* delivery = dynamic_cast<const DispatchDeliveryQueue*>(queue.get());
    if (!delivery) return false;
    {
        // Stored first: the system may deliver as soon as it has the output.
        std::lock_guard guard(lock_);
        output_ = std::move(output);
        queue_ = std::move(queue);
    }
    @autoreleasepool {
        return [stream_ addStreamOutput:receiver_
                                   type:SCStreamOutputTypeScreen
                     sampleHandlerQueue:delivery->queue()
                                  error:nil];
    }
}

void MacCaptureStream::start(CaptureCompletion completion) {
    started_ = true;
    const std::weak_ptr<MacCaptureStream> self = weak_from_this();
    auto confirmed = [self, completion = std::move(completion)](std::optional<CaptureError> error) {
        if (const auto stream = self.lock(); stream && !error) stream->flow_.streamStarted(stream->clock_.now());
        completion(std::move(error));
    };
    @autoreleasepool {
        [stream_ startCaptureWithCompletionHandler:completionHandler(std::move(confirmed))];
    }
}

// The display's mode may have changed since the stream was made: a new one
// brings a new size, and so an update.
void MacCaptureStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
    flow_.setRefreshRate(refreshRateOf(display_));
    @autoreleasepool {
        [stream_ updateConfiguration:makeScreenStreamConfiguration(configuration)
                   completionHandler:completionHandler(std::move(completion))];
    }
}

void MacCaptureStream::stop(CaptureCompletion completion) {
    stopRequested_ = true;
    @autoreleasepool {
        [stream_ stopCaptureWithCompletionHandler:completionHandler(std::move(completion))];
    }
}

// Passes the system's answer on to the completion queue.
MacCaptureStream::ErrorHandler MacCaptureStream::completionHandler(CaptureCompletion completion) const {
    dispatch_queue_t queue = completionQueue_;
    SCStream* stream = stream_;
    return ^(NSError* error) {
        (void)stream;  // alive until the system has answered
        std::optional<CaptureError> failure;
        if (error) failure = captureErrorOf(error);
        dispatch_async(queue, ^{
            completion(failure);
        });
    };
}

bool MacCaptureStream::deliveryLost() const { return flow_.stalled(clock_.now()); }

void MacCaptureStream::deliver(CMSampleBufferRef sample) {
    NSDictionary* info = frameInfoOf(sample);
    flow_.sampleArrived(frameStatusOf(info), frameOf(sample), shownAtOf(sample, info), clock_.now());
}

std::shared_ptr<CaptureStreamOutput> MacCaptureStream::currentOutput() {
    std::lock_guard guard(lock_);
    return output_.lock();
}

bool MacCaptureStream::offer(const ScreenSampleFlow::Frame& picture, CaptureSample sample) {
    const auto output = currentOutput();
    if (!output) return true;  // nobody to show it to later either
    if (!picture) return output->didOutputSample(*this, sample);
    auto buffer = static_cast<CVPixelBufferRef>(const_cast<void*>(picture.get()));
    // Not locked: the encoder renders the buffer on the GPU, and locks it
    // itself in the rare case it has to read the pixels on the CPU.
    ImageView image;
    image.width = static_cast<int>(CVPixelBufferGetWidth(buffer));
    image.height = static_cast<int>(CVPixelBufferGetHeight(buffer));
    image.stride = CVPixelBufferGetBytesPerRow(buffer);
    image.platformBuffer = buffer;
    sample.image = &image;
    return output->didOutputSample(*this, sample);
}

void MacCaptureStream::stoppedByItself(NSError* error) {
    auto reported = stopToReport(stopRequested_, captureErrorOf(error));
    if (!reported) return;
    const CaptureError reason = std::move(*reported);
    const std::weak_ptr<MacCaptureStream> self = weak_from_this();
    const std::weak_ptr<CaptureStreamDelegate> delegate = delegate_;
    dispatch_async(completionQueue_, ^{
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, reason);
    });
}

}  // namespace kestrim::macos
