#pragma once

#include <memory>

#include "platform/capture_service.h"
#include "platform/desktop.h"
#include "platform/pasteboard.h"
#include "platform/jpeg_encoder.h"

namespace kestrim {

// The desktop services of one backend. The build picks the backend; the core
// sees only these interfaces.
//
// Lifetime: made once at startup, before any thread of the agent starts, and
// never destroyed while the process runs.
struct Platform {
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<CaptureService> captureService;
    std::unique_ptr<JpegEncoder> jpegEncoder;
};

// Defined by the backend the build selects. Never fails: a backend that cannot
// reach its desktop returns services whose events cannot be created and whose
// permission checks answer false, and a pasteboard that cannot be written.
std::unique_ptr<Platform> createPlatform();

}  // namespace kestrim
