// Compiled by the macOS availability check, which must refuse the one
// unguarded call below: SCStreamOutputTypeAudio came with macOS 13, after
// the deployment target. The same call under an @available check passes.
#import <ScreenCaptureKit/ScreenCaptureKit.h>

void addOutputs(SCStream* stream, id<SCStreamOutput> output, dispatch_queue_t queue) {
    [stream addStreamOutput:output type:SCStreamOutputTypeScreen sampleHandlerQueue:queue error:nil];
    if (@available(macOS 13.0, *)) {
        [stream addStreamOutput:output type:SCStreamOutputTypeAudio sampleHandlerQueue:queue error:nil];
    }
    [stream addStreamOutput:output type:SCStreamOutputTypeAudio sampleHandlerQueue:queue error:nil];
}
