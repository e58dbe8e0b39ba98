#pragma once

#include <string_view>

#include "tool/web/access_token.h"

namespace kestrim::tool::view {

enum class Route { Page, Script, Style, Socket };

// The answer: a route to serve, or an HTTP status to refuse with.
struct Verdict {
    unsigned status = 200;
    Route route = Route::Page;
    bool allowed() const { return status == 200; }
};

// Which of the page's files, or its socket, a request asks for; the web
// server has checked its Host and Origin already. Only GET is served, and
// the socket needs the token.
class PageRoutes {
public:
    explicit PageRoutes(web::AccessToken token) : token_(std::move(token)) {}

    // `target` is the path and query.
    Verdict check(std::string_view method, std::string_view target, bool websocketUpgrade) const;
    const web::AccessToken& token() const { return token_; }

private:
    web::AccessToken token_;
};

}  // namespace kestrim::tool::view
