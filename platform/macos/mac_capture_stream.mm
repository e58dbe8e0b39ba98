#include "platform/macos/mac_capture_stream.h"

#include <optional>

#include "core/macos/dispatch_delivery_queue.h"
#include "platform/macos/screen_stream_configuration.h"
#include "platform/macos/stream_stop.h"

namespace kestrim::macos {
namespace {

ScreenFrameStatus frameStatusOf(CMSampleBufferRef sample) {
    NSArray* attachments = (__bridge NSArray*)CMSampleBufferGetSampleAttachmentsArray(sample, false);
    NSDictionary* info = attachments.firstObject;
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

std::shared_ptr<MacCaptureStream> MacCaptureStream::create(SCContentFilter* filter,
                                                           SCStreamConfiguration* configuration,
                                                           std::weak_ptr<CaptureStreamDelegate> delegate,
                                                           dispatch_queue_t completionQueue, const Clock& clock) {
    std::shared_ptr<MacCaptureStream> made(new MacCaptureStream(std::move(delegate), completionQueue, clock));
    made->receiver_ = [[KestrimStreamReceiver alloc] initWithStream:made];
    made->stream_ = [[SCStream alloc] initWithFilter:filter configuration:configuration delegate:made->receiver_];
    if (!made->stream_) return nullptr;
    return made;
}

MacCaptureStream::MacCaptureStream(std::weak_ptr<CaptureStreamDelegate> delegate, dispatch_queue_t completionQueue,
                                   const Clock& clock)
    : delegate_(std::move(delegate)),
      completionQueue_(completionQueue),
      clock_(clock),
      flow_([this](const ScreenSampleFlow::Frame& frame) { return offer(frame); }) {}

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

void MacCaptureStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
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
    flow_.sampleArrived(frameStatusOf(sample), frameOf(sample), clock_.now());
}

std::shared_ptr<CaptureStreamOutput> MacCaptureStream::currentOutput() {
    std::lock_guard guard(lock_);
    return output_.lock();
}

bool MacCaptureStream::offer(const ScreenSampleFlow::Frame& frame) {
    const auto output = currentOutput();
    if (!output) return true;  // nobody to show it to later either
    if (!frame) return output->didOutputSample(*this, CaptureSample{});
    auto buffer = static_cast<CVPixelBufferRef>(const_cast<void*>(frame.get()));
    // Not locked: the encoder renders the buffer on the GPU, and locks it
    // itself in the rare case it has to read the pixels on the CPU.
    ImageView image;
    image.width = static_cast<int>(CVPixelBufferGetWidth(buffer));
    image.height = static_cast<int>(CVPixelBufferGetHeight(buffer));
    image.stride = CVPixelBufferGetBytesPerRow(buffer);
    image.platformBuffer = buffer;
    return output->didOutputSample(*this, CaptureSample{&image});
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
