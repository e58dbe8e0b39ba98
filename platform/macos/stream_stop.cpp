#include "platform/macos/stream_stop.h"

namespace kestrim::macos {

std::optional<CaptureError> stopToReport(bool stopRequested, CaptureError reason) {
    if (stopRequested) return std::nullopt;
    return reason;
}

}  // namespace kestrim::macos
