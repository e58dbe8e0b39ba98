#include "tool/view/page_routes.h"

namespace kestrim::tool::view {
namespace {

// The value of `name` in a query such as "nonce=abc&x=1"; empty when absent.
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

Verdict refused(unsigned status) { return {status, Route::Page, {}}; }
Verdict served(Route route) { return {200, route, {}}; }

}  // namespace

Verdict PageRoutes::check(std::string_view method, std::string_view target, bool websocketUpgrade) {
    if (method != "GET") return refused(405);
    const size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (path == "/ws") {
        if (!websocketUpgrade) return refused(400);
        const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
        const std::string_view nonce = queryValue(query, "nonce");
        if (!challenge_.admit(nonce, queryValue(query, "proof"))) return refused(401);
        Verdict socket = served(Route::Socket);
        socket.hello = challenge_.answer(nonce);
        return socket;
    }
    if (path == "/" || path == "/index.html") return served(Route::Page);
    if (path == "/viewer.js") return served(Route::Script);
    if (path == "/viewer.css") return served(Route::Style);
    return refused(404);
}

}  // namespace kestrim::tool::view
