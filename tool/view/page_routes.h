#pragma once

#include <string>
#include <string_view>

#include "tool/view/page_challenge.h"
#include "tool/web/access_token.h"

namespace kestrim::tool::view {

enum class Route { Page, Script, Style, Socket };

// The answer: a route to serve, or an HTTP status to refuse with.
struct Verdict {
    unsigned status = 200;
    Route route = Route::Page;
    std::string hello;  // for the socket: the server's answer to the page's nonce
    bool allowed() const { return status == 200; }
};

// Which of the page's files, or its socket, a request asks for; the web
// server has checked its Host and Origin already. Only GET is served, and
// the socket needs the page's proof that it knows the token.
//
// Threads: the server's I/O thread only.
class PageRoutes {
public:
    explicit PageRoutes(web::AccessToken token) : token_(std::move(token)), challenge_(token_) {}
    PageRoutes(const PageRoutes&) = delete;
    PageRoutes& operator=(const PageRoutes&) = delete;

    // `target` is the path and query.
    Verdict check(std::string_view method, std::string_view target, bool websocketUpgrade);
    const web::AccessToken& token() const { return token_; }

private:
    web::AccessToken token_;
    PageChallenge challenge_;
};

}  // namespace kestrim::tool::view
