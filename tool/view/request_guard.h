#pragma once

#include <string>
#include <string_view>

#include "tool/view/access_token.h"

namespace kestrim::tool::view {

// What a request asks for, as far as the guard reads it.
struct RequestFacts {
    std::string_view method;
    std::string_view target;  // path and query
    std::string_view host;    // the Host header
    std::string_view origin;  // the Origin header, empty when absent
    bool websocketUpgrade = false;
};

enum class Route { Page, Script, Style, Socket };

// The answer: a route to serve, or an HTTP status to refuse with.
struct Verdict {
    unsigned status = 200;
    Route route = Route::Page;
    bool allowed() const { return status == 200; }
};

// Who may talk to the server. A Host header other than the listen address is
// refused (a page of another site reached through a rebound name would send
// its own name); so is an Origin other than the page's own, so another site's
// script cannot open the socket. A socket needs the token.
class RequestGuard {
public:
    // `authority` is "HOST:PORT" of the listen address; with a wildcard
    // listen address any host name with that port is accepted, the TLS
    // certificate being what ties the name to the server then.
    RequestGuard(std::string authority, bool wildcardHost, bool tls, AccessToken token);

    Verdict check(const RequestFacts& request) const;
    const AccessToken& token() const { return token_; }

private:
    bool hostAllowed(std::string_view host) const;

    std::string authority_;
    std::string port_;
    bool wildcardHost_;
    std::string scheme_;
    AccessToken token_;
};

}  // namespace kestrim::tool::view
