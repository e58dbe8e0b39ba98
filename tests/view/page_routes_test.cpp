#include "tool/view/page_routes.h"

#include <gtest/gtest.h>

namespace kestrim::tool::view {
namespace {

struct RouteCase {
    const char* what;
    std::string method;
    std::string target;
    bool upgrade;
    unsigned status;
};

TEST(PageRoutes, ServesThePagesFilesAndItsSocketWithTheToken) {
    const PageRoutes routes(web::AccessToken::generate());
    const std::string ws = "/ws?token=" + routes.token().text();
    const RouteCase cases[] = {
        {"the page", "GET", "/", false, 200},
        {"the script", "GET", "/viewer.js", false, 200},
        {"the socket", "GET", ws, true, 200},
        {"a token among other parameters", "GET", "/ws?x=1&token=" + routes.token().text(), true, 200},
        {"no token", "GET", "/ws", true, 401},
        {"an empty token", "GET", "/ws?token=", true, 401},
        {"a wrong token", "GET", "/ws?token=" + std::string(32, 'a'), true, 401},
        {"the socket without an upgrade", "GET", ws, false, 400},
        {"a post", "POST", "/", false, 405},
        {"a file elsewhere", "GET", "/../etc/passwd", false, 404},
    };
    for (const auto& c : cases) EXPECT_EQ(routes.check(c.method, c.target, c.upgrade).status, c.status) << c.what;
}

}  // namespace
}  // namespace kestrim::tool::view
