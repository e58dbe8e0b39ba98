#include "tool/web/host_guard.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrim::tool::web {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

HostGuard::HostGuard(const ListenAddress& address, uint16_t port, bool tls)
    : host_(urlHost(address.host)), port_(port), wildcard_(address.isWildcard()), tls_(tls) {}

bool HostGuard::parse(std::string_view text, Authority& out) const {
    const size_t nameEnd = text.starts_with('[') ? text.find(']') + 1 : text.rfind(':');
    if (nameEnd == 0) return false;  // "[" without its "]"
    out.name = text.substr(0, nameEnd);
    if (out.name.empty()) return false;
    if (nameEnd >= text.size()) {
        out.port = tls_ ? 443 : 80;
        return true;
    }
    const std::string_view port = text.substr(nameEnd);
    if (port.size() < 2 || port[0] != ':') return false;
    const auto result = std::from_chars(port.data() + 1, port.data() + port.size(), out.port);
    return result.ec == std::errc() && result.ptr == port.data() + port.size();
}

bool HostGuard::ours(const Authority& authority) const {
    return authority.port == port_ && (wildcard_ || sameLetters(authority.name, host_));
}

bool HostGuard::allows(std::string_view host, std::string_view origin) const {
    Authority ofHost;
    if (!parse(host, ofHost) || !ours(ofHost)) return false;
    if (origin.empty()) return true;
    // A browser names the page's own origin; anything else is another site.
    const std::string_view scheme = tls_ ? "https://" : "http://";
    Authority ofOrigin;
    if (!origin.starts_with(scheme) || !parse(origin.substr(scheme.size()), ofOrigin)) return false;
    return ofOrigin.port == ofHost.port && sameLetters(ofOrigin.name, ofHost.name);
}

}  // namespace kestrim::tool::web
