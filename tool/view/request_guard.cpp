#include "tool/view/request_guard.h"

#include <algorithm>
#include <cctype>

namespace kestrim::tool::view {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of `name` in a query such as "token=abc&x=1"; empty when absent.
std::string_view queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

}  // namespace

RequestGuard::RequestGuard(std::string authority, bool wildcardHost, bool tls, AccessToken token)
    : authority_(std::move(authority)),
      port_(authority_.substr(authority_.rfind(':'))),
      wildcardHost_(wildcardHost),
      scheme_(tls ? "https://" : "http://"),
      token_(std::move(token)) {}

bool RequestGuard::hostAllowed(std::string_view host) const {
    if (sameLetters(host, authority_)) return true;
    return wildcardHost_ && host.size() > port_.size() && host.ends_with(port_);
}

Verdict RequestGuard::check(const RequestFacts& request) const {
    if (!hostAllowed(request.host)) return {403};
    // A browser names the page's own origin; anything else is another site.
    if (!request.origin.empty() &&
        !(request.origin.starts_with(scheme_) && sameLetters(request.origin.substr(scheme_.size()), request.host)))
        return {403};
    if (request.method != "GET") return {405};
    const size_t question = request.target.find('?');
    const std::string_view path = request.target.substr(0, question);
    if (path == "/ws") {
        if (!request.websocketUpgrade) return {400};
        const std::string_view query =
            question == std::string_view::npos ? std::string_view() : request.target.substr(question + 1);
        if (!token_.matches(queryValue(query, "token"))) return {401};
        return {200, Route::Socket};
    }
    if (path == "/" || path == "/index.html") return {200, Route::Page};
    if (path == "/viewer.js") return {200, Route::Script};
    if (path == "/viewer.css") return {200, Route::Style};
    return {404};
}

}  // namespace kestrim::tool::view
