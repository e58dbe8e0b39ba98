#include <malloc.h>

#include "capture/jpeg/band_jpeg_encoder.h"
#include "core/clock.h"
#include "platform/platform.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace kestrim {

std::unique_ptr<Platform> createPlatform() {
    // One malloc arena for the whole process: with glibc's arena per thread,
    // the frame, capture and command threads' alternating large and small
    // blocks fragment several arenas that keep growing over a long stream
    // (measured: +61% resident in 100 s of streaming, flat with one arena).
    mallopt(M_ARENA_MAX, 1);
    x11::prepareXlib();
    static SystemClock clock;
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<x11::X11Desktop>(clock);
    platform->pasteboard = std::make_unique<x11::X11Clipboard>();
    platform->captureService = std::make_unique<x11::X11CaptureService>();
    platform->jpegEncoder = std::make_unique<BandJpegEncoder>();
    return platform;
}

}  // namespace kestrim
