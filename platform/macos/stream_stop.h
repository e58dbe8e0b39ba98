#pragma once

#include <optional>

#include "platform/capture_service.h"

namespace kestrim::macos {

// What the stream's delegate hears when the system ends a stream: nothing
// when the agent itself asked it to stop (the stop then ends as asked);
// else the system's reason, which says whether the user ended the capture
// through the system's control, as the capture manager respects.
std::optional<CaptureError> stopToReport(bool stopRequested, CaptureError reason);

}  // namespace kestrim::macos
