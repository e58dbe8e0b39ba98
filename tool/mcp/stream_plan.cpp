#include "tool/mcp/stream_plan.h"

namespace kestrim::tool::mcp {
namespace {

constexpr int kWarmFramesPerSecond = 2;
constexpr int kWatchingFramesPerSecond = 30;
constexpr int kViewingFramesPerSecond = 30;
// One quality for every demand of the server: frames of one size are then
// encoded alike, and the same pixels give the same bytes, however the stream
// changed meanwhile.
constexpr double kQuality = 80;

}  // namespace

StreamDemand warmStream(Size display, const ImageLimits& limits) {
    return {kWarmFramesPerSecond, kQuality, captureScaleFor(display, limits)};
}

StreamDemand watchingStream(Size display, const ImageLimits& limits) {
    return {kWatchingFramesPerSecond, kQuality, captureScaleFor(display, limits)};
}

StreamDemand fullResolutionStream() { return {kWarmFramesPerSecond, kQuality, 1.0}; }

StreamDemand viewingStream() { return {kViewingFramesPerSecond, kQuality, 1.0}; }

}  // namespace kestrim::tool::mcp
