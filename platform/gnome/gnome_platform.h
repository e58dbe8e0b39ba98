#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim::gnome {

// The GNOME desktop's services, through mutter's remote-desktop and
// screen-cast sessions on the session bus and PipeWire: desktop, pasteboard
// and capture; the encoder is left for the composition root to pair. Never
// fails: without mutter the services answer as a desktop that cannot be
// reached does.
std::unique_ptr<Platform> createGnomePlatform();

// Whether the session bus has mutter's remote-desktop and screen-cast
// services; false when there is no session bus.
bool mutterOffersDesktop();

}  // namespace kestrim::gnome
