#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim::wayland {

// The wlroots desktop's services, on the compositor WAYLAND_DISPLAY names.
// Never fails: with no compositor, or one lacking a protocol, as
// createPlatform says of a desktop that cannot be reached.
std::unique_ptr<Platform> createWaylandPlatform();

}  // namespace kestrim::wayland
