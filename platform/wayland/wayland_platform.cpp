#include "platform/wayland/wayland_platform.h"

#include "core/clock.h"
#include "platform/wayland/wayland_capture_service.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_desktop.h"

namespace kestrim::wayland {

std::unique_ptr<Platform> createWaylandPlatform() {
    static SystemClock clock;
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<WaylandDesktop>(clock);
    platform->pasteboard = std::make_unique<WaylandClipboard>();
    platform->captureService = std::make_unique<WaylandCaptureService>();
    return platform;
}

}  // namespace kestrim::wayland
