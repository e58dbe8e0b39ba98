#pragma once

#include <cstdint>
#include <optional>

#include "core/daemon_state.h"

namespace kestrim {

class ScreenCaptureManager;

// Scale changes up to this much are not worth reconfiguring the stream for.
inline constexpr double kScaleTolerance = 0.015;

// Applies the given settings with their clamps (frame rate 0..60, quality
// 0.28..0.96, scale 0.4..1.0; a NaN quality or scale becomes the upper bound)
// and sets the keyframe flag when streaming is switched on. True when the
// stream must be reconfigured: the frame rate changed, or the scale moved by
// more than kScaleTolerance. Absent settings keep their stored values.
//
// Pure: run it through DaemonState::changeStreamSettings.
bool updateStreamSettings(StreamSettings& settings, std::optional<int64_t> fps, std::optional<double> quality,
                          std::optional<double> scale);

// The STREAM command: stores the settings, then brings the capture in line
// with them when they need it. Main thread; takes no lock of its own.
void handleStreamCommand(DaemonState& state, ScreenCaptureManager& manager, std::optional<int64_t> fps,
                         std::optional<double> quality, std::optional<double> scale);

}  // namespace kestrim
