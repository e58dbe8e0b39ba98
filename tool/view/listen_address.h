#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrim::tool::view {

// Where the server listens, from --listen HOST:PORT ("[::1]:PORT" for IPv6).
struct ListenAddress {
    std::string host;  // a numeric address, without brackets
    uint16_t port = 0;

    bool isLoopback() const;
    bool isWildcard() const;  // 0.0.0.0 or ::
    // "HOST:PORT" as a URL and a Host header write it, with the given port.
    std::string authority(uint16_t actualPort) const;
};

// Throws ToolError (usage) for anything but a numeric address and a port.
ListenAddress parseListenAddress(std::string_view text);

}  // namespace kestrim::tool::view
