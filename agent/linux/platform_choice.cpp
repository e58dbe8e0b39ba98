#include <malloc.h>

#include <cstdlib>
#include <string_view>

#include "agent/platform_choice.h"
#include "capture/jpeg/band_jpeg_encoder.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

namespace kestrim {
namespace {

// KESTRIM_BACKEND=x11, wayland or gnome forces a backend. Otherwise a
// Wayland session whose session bus has mutter's remote-desktop services is
// GNOME; else a compositor offering the wlroots protocols wins; else X11,
// which runs without a display when DISPLAY names none.
std::unique_ptr<Platform> chooseBackend() {
    const char* forced = std::getenv("KESTRIM_BACKEND");
    const std::string_view backend = forced ? forced : "";
    if (backend == "gnome") return gnome::createGnomePlatform();
    if (backend == "wayland") return wayland::createWaylandPlatform();
    if (backend == "x11") return x11::createX11Platform();
    if (std::getenv("WAYLAND_DISPLAY") && gnome::mutterOffersDesktop()) return gnome::createGnomePlatform();
    if (wayland::compositorOffersDesktop()) return wayland::createWaylandPlatform();
    return x11::createX11Platform();
}

}  // namespace

// The Linux backends hand over BGRA images, which the band encoder turns
// into JPEG, encoding again only the bands that changed.
std::unique_ptr<Platform> createPlatform() {
    // One malloc arena for the whole process: with glibc's arena per thread,
    // the frame, capture and command threads' alternating large and small
    // blocks fragment several arenas that keep growing over a long stream
    // (measured: +61% resident in 100 s of streaming, flat with one arena).
    mallopt(M_ARENA_MAX, 1);
    auto platform = chooseBackend();
    platform->jpegEncoder = std::make_unique<BandJpegEncoder>();
    return platform;
}

}  // namespace kestrim
