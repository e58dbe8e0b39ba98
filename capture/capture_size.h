#pragma once

#include <cstdint>

#include "core/daemon_state.h"
#include "platform/capture_service.h"

namespace kestrim {

// The size frames are captured at, from a display's size and the scale:
// the scaled width rounded down to a multiple of 8, at least 320, and the
// scaled height rounded down to an even number, at least 180.
FrameSize captureSize(double displayWidth, double displayHeight, double scale);

// The configuration of every stream the agent runs: the capture size, at
// most `fps` samples a second (1..60), five samples queued at most.
StreamConfiguration streamConfiguration(FrameSize size, int64_t fps);

}  // namespace kestrim
