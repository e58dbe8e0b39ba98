#include "platform/x11/x11_platform.h"

#include "core/clock.h"
#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop.h"

namespace kestrim::x11 {

std::unique_ptr<Platform> createX11Platform() {
    static SystemClock clock;
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<X11Desktop>(clock);
    platform->pasteboard = std::make_unique<X11Clipboard>();
    platform->captureService = std::make_unique<X11CaptureService>();
    return platform;
}

}  // namespace kestrim::x11
