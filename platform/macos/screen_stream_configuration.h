#pragma once

#import <ScreenCaptureKit/ScreenCaptureKit.h>

#include "platform/capture_service.h"

namespace kestrim::macos {

// The system's configuration for a stream of screen samples: the size and
// minimum frame interval asked for, 32-bit BGRA pixels (the layout of
// ImageView), no pointer drawn into them, and the queue depth asked for,
// set in that order.
SCStreamConfiguration* makeScreenStreamConfiguration(const StreamConfiguration& configuration);

// What the system said went wrong.
CaptureError captureErrorOf(NSError* error);

}  // namespace kestrim::macos
