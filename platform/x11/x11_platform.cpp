#include "core/clock.h"
#include "platform/platform.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/turbo_jpeg_encoder.h"
#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace kestrim {

std::unique_ptr<Platform> createPlatform() {
    x11::prepareXlib();
    static SystemClock clock;
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<x11::X11Desktop>(clock);
    platform->pasteboard = std::make_unique<x11::X11Clipboard>();
    platform->captureService = std::make_unique<x11::X11CaptureService>();
    platform->jpegEncoder = std::make_unique<x11::TurboJpegEncoder>();
    return platform;
}

}  // namespace kestrim
