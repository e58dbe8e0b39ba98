#include "tool/web/listen_address.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>

#include "tool/tool_error.h"

namespace kestrim::tool::web {
namespace {

namespace ip = boost::asio::ip;

ip::address parsed(const std::string& host) { return ip::make_address(host); }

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
    ip::make_address(address.host, error);
    if (error) throw usage();
    return address;
}

bool ListenAddress::isLoopback() const { return parsed(host).is_loopback(); }

bool ListenAddress::isWildcard() const { return parsed(host).is_unspecified(); }

std::string ListenAddress::authority(uint16_t actualPort) const {
    return urlHost(host) + ":" + std::to_string(actualPort);
}

std::string urlHost(std::string_view host) {
    if (host.find(':') == std::string_view::npos) return std::string(host);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + host + "]" in a release build.
    std::string bracketed = "[";
    bracketed.append(host).append("]");
    return bracketed;
}

std::string browserAuthority(std::string_view host, uint16_t port, bool tls) {
    if (port == (tls ? 443 : 80)) return urlHost(host);
    return urlHost(host) + ":" + std::to_string(port);
}

std::vector<std::string> browserHosts(const ListenAddress& address, const std::vector<ip::address>& interfaces) {
    const ip::address listening = parsed(address.host);
    if (!listening.is_unspecified()) return {address.host};
    std::vector<ip::address> usable;
    for (const auto& a : interfaces) {
        if (a.is_v6() && (listening.is_v4() || a.to_v6().is_link_local() || a.to_v6().is_v4_mapped())) continue;
        if (std::find(usable.begin(), usable.end(), a) == usable.end()) usable.push_back(a);
    }
    std::stable_partition(usable.begin(), usable.end(), [](const ip::address& a) { return !a.is_loopback(); });
    std::vector<std::string> hosts;
    for (const auto& a : usable) hosts.push_back(a.to_string());
    // A machine that shows no interface can still be reached on its loopback.
    if (hosts.empty()) hosts.push_back(listening.is_v4() ? "127.0.0.1" : "::1");
    return hosts;
}

std::vector<ip::address> interfaceAddresses() {
    std::vector<ip::address> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            addresses.push_back(ip::address_v4(ntohl(in->sin_addr.s_addr)));
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            ip::address_v6::bytes_type bytes;
            std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr), bytes.begin());
            addresses.push_back(ip::address_v6(bytes));
        }
    }
    freeifaddrs(list);
    return addresses;
}

}  // namespace kestrim::tool::web
