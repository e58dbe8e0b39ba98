#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "tool/web/access_token.h"

namespace kestrim::tool::view {

// How a page and the server show each other that they know the token,
// without the token itself ever going over the connection. The page opens
// "/ws?nonce=N&proof=P", N being 32 hexadecimal digits of its own random
// and P the HMAC-SHA256 of "kestrim-view page N" under the token; the
// server's first message is "HELLO|" and the HMAC of "kestrim-view server
// N". A page checks that before it sends anything, so a page left open
// after the server has ended tells nothing to whatever takes the port
// next. A nonce serves once: a proof seen cannot be played again.
//
// Threads: the server's I/O thread only.
class PageChallenge {
public:
    explicit PageChallenge(const web::AccessToken& token) : token_(token) {}

    // Whether `proof` is the page's proof for `nonce`, a nonce not seen
    // before; it is used up then.
    bool admit(std::string_view nonce, std::string_view proof);
    // The server's answer to a page that sent `nonce`.
    std::string answer(std::string_view nonce) const;

    static std::string pageMessage(std::string_view nonce);
    static std::string serverMessage(std::string_view nonce);

private:
    const web::AccessToken& token_;
    std::unordered_set<std::string> used_;
};

}  // namespace kestrim::tool::view
