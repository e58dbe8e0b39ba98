#include "tool/view/page_routes.h"

namespace kestrim::tool::view {
namespace {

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

Verdict PageRoutes::check(std::string_view method, std::string_view target, bool websocketUpgrade) const {
    if (method != "GET") return {405};
    const size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (path == "/ws") {
        if (!websocketUpgrade) return {400};
        const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
        if (!token_.matches(queryValue(query, "token"))) return {401};
        return {200, Route::Socket};
    }
    if (path == "/" || path == "/index.html") return {200, Route::Page};
    if (path == "/viewer.js") return {200, Route::Script};
    if (path == "/viewer.css") return {200, Route::Style};
    return {404};
}

}  // namespace kestrim::tool::view
