#include "platform/platform.h"
#include "platform/macos/mac_desktop.h"

namespace kestrim {

std::unique_ptr<Platform> createPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::make_unique<macos::MacDesktop>();
    return platform;
}

}  // namespace kestrim
