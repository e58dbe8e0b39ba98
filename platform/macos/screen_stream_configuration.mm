#include "platform/macos/screen_stream_configuration.h"

#include <algorithm>
#include <cmath>

namespace kestrim::macos {
namespace {

constexpr double kMaxFramesPerSecond = 60;

// The interval travels as a CMTime of one frame over a whole rate, as the
// agent's intervals are (1/f for 1..60 frames a second).
int32_t framesPerSecondOf(double minimumFrameInterval) {
    if (!(minimumFrameInterval > 0)) return static_cast<int32_t>(kMaxFramesPerSecond);
    return static_cast<int32_t>(std::clamp(std::round(1.0 / minimumFrameInterval), 1.0, kMaxFramesPerSecond));
}

size_t pixelsOf(int64_t side) { return static_cast<size_t>(std::max<int64_t>(side, 0)); }

}  // namespace

SCStreamConfiguration* makeScreenStreamConfiguration(const StreamConfiguration& configuration) {
    SCStreamConfiguration* made = [[SCStreamConfiguration alloc] init];
    made.width = pixelsOf(configuration.width);
    made.height = pixelsOf(configuration.height);
    made.minimumFrameInterval = CMTimeMake(1, framesPerSecondOf(configuration.minimumFrameInterval));
    made.pixelFormat = kCVPixelFormatType_32BGRA;
    made.showsCursor = NO;
    made.queueDepth = configuration.queueDepth;
    return made;
}

CaptureError captureErrorOf(NSError* error) {
    const char* description = error.localizedDescription.UTF8String;
    const bool byUser = [error.domain isEqualToString:SCStreamErrorDomain] && error.code == SCStreamErrorUserStopped;
    return CaptureError{description ? description : "capture failed", byUser};
}

}  // namespace kestrim::macos
