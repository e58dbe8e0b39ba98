#include "tool/view/listen_address.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>

#include "tool/tool_error.h"

namespace kestrim::tool::view {
namespace {

boost::asio::ip::address parsed(const std::string& host) { return boost::asio::ip::make_address(host); }

}  // namespace

ListenAddress parseListenAddress(std::string_view text) {
    const auto usage = [&] {
        return ToolError(kUsage, "--listen must be HOST:PORT with a numeric address (127.0.0.1:8455, [::1]:0), not \"" +
                                     std::string(text) + "\"");
    };
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) throw usage();
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') throw usage();
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        throw usage();
    }
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto result = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || result.ec != std::errc() || result.ptr != portText.data() + portText.size() ||
        port > 65535)
        throw usage();
    ListenAddress address{std::string(host), static_cast<uint16_t>(port)};
    boost::system::error_code error;
    boost::asio::ip::make_address(address.host, error);
    if (error) throw usage();
    return address;
}

bool ListenAddress::isLoopback() const { return parsed(host).is_loopback(); }

bool ListenAddress::isWildcard() const { return parsed(host).is_unspecified(); }

std::string ListenAddress::authority(uint16_t actualPort) const {
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return name + ":" + std::to_string(actualPort);
}

}  // namespace kestrim::tool::view
