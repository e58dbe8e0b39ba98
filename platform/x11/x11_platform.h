#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim::x11 {

// The X11 desktop's services, on the server DISPLAY names: desktop,
// pasteboard and capture; the encoder is left for the composition root to
// pair. Never fails: with no server, the services answer as a desktop that
// cannot be reached does (no event can be created, no permission holds).
std::unique_ptr<Platform> createX11Platform();

}  // namespace kestrim::x11
