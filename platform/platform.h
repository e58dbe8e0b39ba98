#pragma once

#include <memory>

#include "platform/capture_service.h"
#include "platform/desktop.h"
#include "platform/pasteboard.h"
#include "platform/jpeg_encoder.h"

namespace kestrim {

// The desktop services the agent runs on: those of one backend, and the JPEG
// encoder the composition root pairs with them. The core sees only these
// interfaces.
//
// Lifetime: made once at startup, before any thread of the agent starts, and
// never destroyed while the process runs.
struct Platform {
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<CaptureService> captureService;
    std::unique_ptr<JpegEncoder> jpegEncoder;
};

}  // namespace kestrim
