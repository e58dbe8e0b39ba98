#include "tool/view/view_site.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include "tool/view/page_assets.h"
#include "tool/view/tab_session.h"
#include "tool/web/http_connection.h"

namespace kestrim::tool::view {
namespace {

const char* refusal(unsigned status) {
    switch (status) {
    case 401: return "a valid token is needed";
    case 404: return "not found";
    case 405: return "method not allowed";
    default: return "bad request";
    }
}

}  // namespace

void ViewSite::serve(web::Request request, web::HttpConnection<web::PlainStream>& connection) {
    serveOn(std::move(request), connection);
}

void ViewSite::serve(web::Request request, web::HttpConnection<web::TlsStream>& connection) {
    serveOn(std::move(request), connection);
}

template <typename Stream>
void ViewSite::serveOn(web::Request request, web::HttpConnection<Stream>& connection) {
    namespace http = boost::beast::http;
    Verdict verdict =
        routes_.check(request.method_string(), request.target(), boost::beast::websocket::is_upgrade(request));
    if (!verdict.allowed()) return connection.refuse(verdict.status, refusal(verdict.status));
    if (verdict.route == Route::Socket) {
        // Taken now, before the upgrade completes, so that upgrades arriving
        // together cannot pass the limit.
        auto seat = hub_.reserveSeat();
        if (!seat) return connection.refuse(503, "too many viewers are open");
        std::make_shared<TabSession<Stream>>(connection.takeStream(), hub_, std::move(*seat), std::move(verdict.hello))
            ->start(std::move(request));
        return;
    }
    const PageAsset asset = pageAsset(verdict.route);
    web::Response response(http::status::ok, request.version());
    response.set(http::field::content_type, asset.contentType);
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                 "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    response.body() = std::string(asset.body);
    connection.respond(std::move(response));
}

}  // namespace kestrim::tool::view
