#include "capture/stream_settings.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_manager.h"

namespace kestrim {
namespace {

constexpr int64_t kMaxFps = 60;
constexpr double kMinQuality = 0.28, kMaxQuality = 0.96;
constexpr double kMinScale = 0.4, kMaxScale = 1.0;

// The upper bound is applied first, so a NaN lands on it.
double clampUpperFirst(double value, double lower, double upper) {
    if (std::isnan(value)) return upper;
    return std::max(std::min(value, upper), lower);
}

}  // namespace

bool updateStreamSettings(StreamSettings& settings, std::optional<int64_t> fps, std::optional<double> quality,
                          std::optional<double> scale) {
    const int64_t oldFps = settings.fps;
    const double oldScale = settings.scale;
    if (fps) settings.fps = std::clamp<int64_t>(*fps, 0, kMaxFps);
    if (quality) settings.quality = clampUpperFirst(*quality, kMinQuality, kMaxQuality);
    if (scale) settings.scale = clampUpperFirst(*scale, kMinScale, kMaxScale);
    if (settings.fps > 0 && oldFps <= 0) settings.forceKeyframe = true;
    return settings.fps != oldFps || std::abs(oldScale - settings.scale) > kScaleTolerance;
}

void handleStreamCommand(DaemonState& state, ScreenCaptureManager& manager, std::optional<int64_t> fps,
                         std::optional<double> quality, std::optional<double> scale) {
    const bool changed = state.changeStreamSettings(
        [&](StreamSettings& settings) { return updateStreamSettings(settings, fps, quality, scale); });
    // Any STREAM command, changed settings or not, ends a user's stop.
    const bool held = manager.endUserStop();
    if (changed || held) manager.applyCaptureSettings();
}

}  // namespace kestrim
