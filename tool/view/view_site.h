#pragma once

#include "tool/view/page_routes.h"
#include "tool/view/viewer_hub.h"
#include "tool/web/application.h"

namespace kestrim::tool::view {

// The viewer as the web server serves it: the page's files, and each
// page's WebSocket handed to a TabSession.
//
// Threads: the server's I/O thread only.
class ViewSite final : public web::Application {
public:
    ViewSite(PageRoutes& routes, ViewerHub& hub) : routes_(routes), hub_(hub) {}

    void serve(web::Request request, web::HttpConnection<web::PlainStream>& connection) override;
    void serve(web::Request request, web::HttpConnection<web::TlsStream>& connection) override;

private:
    template <typename Stream>
    void serveOn(web::Request request, web::HttpConnection<Stream>& connection);

    PageRoutes& routes_;
    ViewerHub& hub_;
};

}  // namespace kestrim::tool::view
