#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::tool::web {

// Where a server listens, from --listen HOST:PORT ("[::1]:PORT" for IPv6).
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

// `host` as a URL writes it: IPv6 addresses in brackets.
std::string urlHost(std::string_view host);
// "HOST:PORT" as a browser writes it in a URL, Host and Origin: without the
// port when it is the scheme's default (80 for http, 443 for https).
std::string browserAuthority(std::string_view host, uint16_t port, bool tls);

// The hosts a browser can open the server at: the listen address itself; for
// a wildcard, each of `interfaces` of a family it takes (IPv4 for 0.0.0.0,
// both for ::), with no link-local IPv6 (which needs a zone a URL cannot
// hold), loopback last.
std::vector<std::string> browserHosts(const ListenAddress& address,
                                      const std::vector<boost::asio::ip::address>& interfaces);
// The addresses of this machine's interfaces that are up.
std::vector<boost::asio::ip::address> interfaceAddresses();

}  // namespace kestrim::tool::web
