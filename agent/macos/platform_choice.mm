#include "agent/platform_choice.h"
#include "platform/macos/mac_capture_service.h"
#include "platform/macos/mac_desktop.h"
#include "platform/macos/mac_jpeg_encoder.h"
#include "platform/macos/mac_pasteboard.h"

namespace kestrim {

// The macOS desktop's services, with the encoder of CoreImage and ImageIO,
// which take the capture's pixel buffers as they come.
std::unique_ptr<Platform> createPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<macos::MacDesktop>();
    platform->pasteboard = std::make_unique<macos::MacPasteboard>();
    platform->captureService = std::make_unique<macos::MacCaptureService>();
    platform->jpegEncoder = std::make_unique<macos::MacJpegEncoder>();
    return platform;
}

}  // namespace kestrim
