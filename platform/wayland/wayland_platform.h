#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim::wayland {

// The wlroots desktop's services, on the compositor WAYLAND_DISPLAY names:
// desktop, pasteboard and capture; the encoder is left for the composition
// root to pair. Never fails: with no compositor, or one lacking a protocol,
// the services answer as a desktop that cannot be reached does.
std::unique_ptr<Platform> createWaylandPlatform();

}  // namespace kestrim::wayland
