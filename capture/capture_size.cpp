#include "capture/capture_size.h"

#include <algorithm>
#include <cmath>

namespace kestrim {
namespace {

constexpr int64_t kMinWidth = 320, kMinHeight = 180;
// A stream holds a declined frame for later and one being encoded (perhaps
// behind a write the parent is slow to read): five leave the system three
// buffers to fill meanwhile (macOS allows at most eight).
constexpr int kQueueDepth = 5;

// Rounded to the nearest integer, halves away from zero.
int64_t nearest(double value) { return static_cast<int64_t>(std::round(value)); }

}  // namespace

FrameSize captureSize(double displayWidth, double displayHeight, double scale) {
    int64_t width = nearest(displayWidth * scale) & ~int64_t{7};
    int64_t height = nearest(displayHeight * scale) & ~int64_t{1};
    if (width <= kMinWidth) width = kMinWidth;
    if (height <= kMinHeight) height = kMinHeight;
    return FrameSize{width, height};
}

StreamConfiguration streamConfiguration(FrameSize size, int64_t fps) {
    StreamConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.minimumFrameInterval = 1.0 / static_cast<double>(std::clamp<int64_t>(fps, 1, 60));
    configuration.queueDepth = kQueueDepth;
    return configuration;
}

}  // namespace kestrim
