#include "tool/mcp/stream_plan.h"

namespace kestrim::tool::mcp {
namespace {

constexpr int kWarmFramesPerSecond = 2;
constexpr int kWatchingFramesPerSecond = 30;
constexpr double kScreenshotQuality = 80;
constexpr double kZoomQuality = 90;

}  // namespace

StreamDemand warmStream(Size display, const ImageLimits& limits) {
    return {kWarmFramesPerSecond, kScreenshotQuality, captureScaleFor(display, limits)};
}

StreamDemand watchingStream(Size display, const ImageLimits& limits) {
    return {kWatchingFramesPerSecond, kScreenshotQuality, captureScaleFor(display, limits)};
}

StreamDemand fullResolutionStream() { return {kWarmFramesPerSecond, kZoomQuality, 1.0}; }

}  // namespace kestrim::tool::mcp
