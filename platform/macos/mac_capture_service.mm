#include "platform/macos/mac_capture_service.h"

#include "platform/macos/mac_capture_stream.h"
#include "platform/macos/screen_stream_configuration.h"

namespace kestrim::macos {

MacCaptureService::MacCaptureService()
    : completionQueue_(dispatch_queue_create(
          "com.kestrim.capture.completions",
          dispatch_queue_attr_make_with_qos_class(DISPATCH_QUEUE_SERIAL, QOS_CLASS_USER_INTERACTIVE, 0))) {}

// Desktop windows are not left out, and only windows on screen are listed:
// the displays are what the agent captures, whole.
void MacCaptureService::requestShareableContent(ContentCompletion completion) {
    @autoreleasepool {
        auto answered = ^(SCShareableContent* content, NSError* error) {
            std::optional<ShareableContent> found;
            if (content) found = remember(content.displays);
            std::optional<CaptureError> failure;
            if (error) failure = captureErrorOf(error);
            dispatch_async(completionQueue_, ^{
                completion(found, failure);
            });
        };
        [SCShareableContent getShareableContentExcludingDesktopWindows:NO
                                                   onScreenWindowsOnly:YES
                                                     completionHandler:answered];
    }
}

std::shared_ptr<CaptureStream> MacCaptureService::createStream(const ContentFilter& filter,
                                                               const StreamConfiguration& configuration,
                                                               std::weak_ptr<CaptureStreamDelegate> delegate) {
    @autoreleasepool {
        SCDisplay* display = find(filter.display.id);
        if (!display) return nullptr;
        SCContentFilter* wholeDisplay = [[SCContentFilter alloc] initWithDisplay:display excludingWindows:@[]];
        return MacCaptureStream::create(display.displayID, wholeDisplay, makeScreenStreamConfiguration(configuration),
                                        std::move(delegate), completionQueue_, clock_);
    }
}

ShareableContent MacCaptureService::remember(NSArray<SCDisplay*>* displays) {
    ShareableContent content;
    for (SCDisplay* display in displays) content.displays.push_back({display.displayID, display.width, display.height});
    std::lock_guard guard(lock_);
    displays_ = displays;
    return content;
}

SCDisplay* MacCaptureService::find(uint32_t displayId) {
    std::lock_guard guard(lock_);
    for (SCDisplay* display in displays_) {
        if (display.displayID == displayId) return display;
    }
    return nil;
}

}  // namespace kestrim::macos
