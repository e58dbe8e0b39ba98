#include "platform/gnome/gnome_platform.h"

#include <sdbus-c++/sdbus-c++.h>

#include "core/clock.h"
#include "platform/gnome/bus_thread.h"
#include "platform/gnome/gnome_capture_service.h"
#include "platform/gnome/gnome_clipboard.h"
#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/keyboard_layout.h"
#include "platform/gnome/mutter_session.h"
#include "platform/gnome/pointer_position.h"

namespace kestrim::gnome {
namespace {

// What the three services share; made once and kept for the life of the
// process, as the services are.
struct Shared {
    SystemClock clock;
    BusThread bus;
    MutterSession session{bus, clock};
    PointerPosition pointer{clock};
    KeyboardLayout layout{clock};
};

}  // namespace

std::unique_ptr<Platform> createGnomePlatform() {
    auto* shared = new Shared;
    auto platform = std::make_unique<Platform>();
    // The clipboard listens before the desktop opens the first session.
    platform->pasteboard = std::make_unique<GnomeClipboard>(shared->session, shared->clock);
    platform->desktop = std::make_unique<GnomeDesktop>(shared->session, shared->pointer, shared->layout, shared->clock);
    platform->captureService = std::make_unique<GnomeCaptureService>(shared->session, shared->pointer);
    return platform;
}

bool mutterOffersDesktop() {
    try {
        auto connection = sdbus::createSessionBusConnection();
        return nameHasOwner(*connection, "org.gnome.Mutter.RemoteDesktop") &&
               nameHasOwner(*connection, "org.gnome.Mutter.ScreenCast");
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace kestrim::gnome
