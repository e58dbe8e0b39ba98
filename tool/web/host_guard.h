#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool/web/listen_address.h"

namespace kestrim::tool::web {

// Whether a request is addressed to this server, as a browser addresses it.
// A Host header other than the listen address is refused (a page of another
// site reached through a rebound name would send its own name); so is an
// Origin other than the server's own, so that another site's script cannot
// use it. A browser leaves the scheme's default port (80 for http, 443 for
// https) out of both, so there the bare host is this server too. With a
// wildcard listen address any host name with the port is taken, the TLS
// certificate being what ties the name to the server then.
class HostGuard {
public:
    HostGuard(const ListenAddress& address, uint16_t port, bool tls);

    // `origin` is empty when the request has none (not from a browser's script).
    bool allows(std::string_view host, std::string_view origin) const;
    bool tls() const { return tls_; }

private:
    struct Authority {
        std::string_view name;
        uint16_t port = 0;
    };
    // The name and port of "NAME[:PORT]" ("[v6]" in brackets), the port the
    // scheme's default when it is left out; nothing when it is malformed.
    bool parse(std::string_view text, Authority& out) const;
    bool ours(const Authority& authority) const;

    std::string host_;  // as a URL writes it
    uint16_t port_;
    bool wildcard_;
    bool tls_;
};

}  // namespace kestrim::tool::web
