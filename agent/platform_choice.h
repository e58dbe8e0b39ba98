#pragma once

#include <memory>

#include "platform/platform.h"

namespace kestrim {

// The desktop services the agent runs on, and the JPEG encoder paired with
// them: one definition for each build (the Linux one picks X11 or Wayland at
// startup). Never fails: a backend that cannot reach its desktop returns
// services whose events cannot be created and whose permission checks answer
// false, and a pasteboard that cannot be written.
std::unique_ptr<Platform> createPlatform();

}  // namespace kestrim
