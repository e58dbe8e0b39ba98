#include "platform/wayland/wayland_platform.h"

#include "core/clock.h"
#include "platform/wayland/wayland_capture_service.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/turbo_jpeg_encoder.h"

namespace kestrim::wayland {
namespace {

// Until the clipboard lands: nothing can be read or written.
class NoPasteboard final : public Pasteboard {
public:
    bool clear() override { return false; }
    bool writeText(std::string_view) override { return false; }
    std::optional<std::string> readText(size_t) override { return std::nullopt; }
    void handOver() override {}
};

}  // namespace

std::unique_ptr<Platform> createWaylandPlatform() {
    static SystemClock clock;
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<WaylandDesktop>(clock);
    platform->pasteboard = std::make_unique<NoPasteboard>();
    platform->captureService = std::make_unique<WaylandCaptureService>();
    platform->jpegEncoder = std::make_unique<x11::TurboJpegEncoder>();
    return platform;
}

}  // namespace kestrim::wayland
