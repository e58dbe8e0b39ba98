#include "platform/macos/mac_capture_stream.h"

#include <optional>

#include "core/macos/dispatch_delivery_queue.h"
#include "platform/macos/screen_stream_configuration.h"

namespace kestrim::macos {
namespace {

// Only a complete frame shows the screen: an idle one carries no image (the
// screen did not change), a blank one black pixels, and suspended, started
// and stopped ones mark the stream's state. Nothing when the frame says none.
std::optional<SCFrameStatus> frameStatusOf(CMSampleBufferRef sample) {
    NSArray* attachments = (__bridge NSArray*)CMSampleBufferGetSampleAttachmentsArray(sample, false);
    NSDictionary* info = attachments.firstObject;
    NSNumber* status = [info objectForKey:SCStreamFrameInfoStatus];
    if (!status) return std::nullopt;
    return static_cast<SCFrameStatus>(status.integerValue);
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
        const auto owner = _stream.lock();
        if (!owner) return;
        const auto status = kestrim::macos::frameStatusOf(sampleBuffer);
        if (status == SCFrameStatusComplete) {
            owner->deliver(sampleBuffer);
        } else if (status == SCFrameStatusIdle) {
            owner->screenUnchanged();
        }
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
                                                           dispatch_queue_t completionQueue) {
    std::shared_ptr<MacCaptureStream> made(new MacCaptureStream(std::move(delegate), completionQueue));
    made->receiver_ = [[KestrimStreamReceiver alloc] initWithStream:made];
    made->stream_ = [[SCStream alloc] initWithFilter:filter configuration:configuration delegate:made->receiver_];
    if (!made->stream_) return nullptr;
    return made;
}

MacCaptureStream::MacCaptureStream(std::weak_ptr<CaptureStreamDelegate> delegate, dispatch_queue_t completionQueue)
    : delegate_(std::move(delegate)), completionQueue_(completionQueue) {}

MacCaptureStream::~MacCaptureStream() {
    keepDeclined(nullptr);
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
    @autoreleasepool {
        [stream_ startCaptureWithCompletionHandler:completionHandler(std::move(completion))];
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

void MacCaptureStream::deliver(CMSampleBufferRef sample) {
    // A newer picture of the screen supersedes the one declined before.
    keepDeclined(nullptr);
    CVImageBufferRef buffer = CMSampleBufferGetImageBuffer(sample);
    if (!buffer || CVPixelBufferGetPixelFormatType(buffer) != kCVPixelFormatType_32BGRA) {
        if (const auto output = currentOutput()) output->didOutputSample(*this, CaptureSample{});
        return;
    }
    if (!offer(buffer)) keepDeclined(buffer);
}

void MacCaptureStream::screenUnchanged() {
    if (declined_ && offer(declined_)) keepDeclined(nullptr);
}

std::shared_ptr<CaptureStreamOutput> MacCaptureStream::currentOutput() {
    std::lock_guard guard(lock_);
    return output_.lock();
}

bool MacCaptureStream::offer(CVPixelBufferRef buffer) {
    const auto output = currentOutput();
    if (!output) return true;  // nobody to show it to later either
    // Not locked: the encoder renders the buffer on the GPU, and locks it
    // itself in the rare case it has to read the pixels on the CPU.
    ImageView image;
    image.width = static_cast<int>(CVPixelBufferGetWidth(buffer));
    image.height = static_cast<int>(CVPixelBufferGetHeight(buffer));
    image.stride = CVPixelBufferGetBytesPerRow(buffer);
    image.platformBuffer = buffer;
    return output->didOutputSample(*this, CaptureSample{&image});
}

void MacCaptureStream::keepDeclined(CVPixelBufferRef buffer) {
    // Both are no-ops on null.
    CVPixelBufferRelease(declined_);
    declined_ = CVPixelBufferRetain(buffer);
}

void MacCaptureStream::stoppedByItself(NSError* error) {
    // A stream asked to stop ends as asked; the delegate hears only of the others.
    if (stopRequested_) return;
    const CaptureError reason = captureErrorOf(error);
    const std::weak_ptr<MacCaptureStream> self = weak_from_this();
    const std::weak_ptr<CaptureStreamDelegate> delegate = delegate_;
    dispatch_async(completionQueue_, ^{
        const auto stream = self.lock();
        const auto receiver = delegate.lock();
        if (stream && receiver) receiver->didStop(*stream, reason);
    });
}

}  // namespace kestrim::macos
