#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim::x11 {

// The X11 desktop's services, on the server DISPLAY names. Never fails: with
// no server, as createPlatform says.
std::unique_ptr<Platform> createX11Platform();

}  // namespace kestrim::x11
