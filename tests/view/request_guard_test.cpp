#include "tool/view/request_guard.h"

#include <gtest/gtest.h>

#include "tool/tool_error.h"
#include "tool/view/listen_address.h"

namespace kestrim::tool::view {
namespace {

TEST(AccessToken, Is128RandomBitsInHexAndMatchesOnlyItself) {
    const AccessToken a = AccessToken::generate(), b = AccessToken::generate();
    EXPECT_EQ(a.text().size(), 32u);
    EXPECT_EQ(a.text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.text(), b.text());
    EXPECT_TRUE(a.matches(a.text()));
    EXPECT_FALSE(a.matches(b.text()));
    EXPECT_FALSE(a.matches(a.text().substr(0, 31)));
    EXPECT_FALSE(a.matches(a.text() + "0"));
    EXPECT_FALSE(a.matches(""));
}

struct GuardCase {
    const char* what;
    RequestFacts request;
    unsigned status;
};

TEST(RequestGuard, ServesOnlyTheListenAddressAndItsOwnPagesSocket) {
    const AccessToken token = AccessToken::generate();
    const RequestGuard guard("127.0.0.1:8455", false, false, token);
    const std::string ws = "/ws?token=" + token.text();
    const std::string among = "/ws?x=1&token=" + token.text();
    const std::string wrong = "/ws?token=" + std::string(32, 'a');
    const GuardCase cases[] = {
        {"the page", {"GET", "/", "127.0.0.1:8455", "", false}, 200},
        {"the script", {"GET", "/viewer.js", "127.0.0.1:8455", "", false}, 200},
        {"the socket", {"GET", ws, "127.0.0.1:8455", "http://127.0.0.1:8455", true}, 200},
        {"a socket without an origin", {"GET", ws, "127.0.0.1:8455", "", true}, 200},
        {"a token among other parameters", {"GET", among, "127.0.0.1:8455", "", true}, 200},
        {"no token", {"GET", "/ws", "127.0.0.1:8455", "", true}, 401},
        {"an empty token", {"GET", "/ws?token=", "127.0.0.1:8455", "", true}, 401},
        {"a wrong token", {"GET", wrong, "127.0.0.1:8455", "", true}, 401},
        {"a foreign origin", {"GET", ws, "127.0.0.1:8455", "http://evil.example", true}, 403},
        {"an https origin on http", {"GET", ws, "127.0.0.1:8455", "https://127.0.0.1:8455", true}, 403},
        {"another port's origin", {"GET", ws, "127.0.0.1:8455", "http://127.0.0.1:8456", true}, 403},
        {"a foreign host", {"GET", ws, "evil.example:8455", "", true}, 403},
        {"a rebound name for the page", {"GET", "/", "rebound.example", "", false}, 403},
        {"localhost", {"GET", "/", "localhost:8455", "", false}, 403},
        {"no host", {"GET", "/", "", "", false}, 403},
        {"the socket without an upgrade", {"GET", ws, "127.0.0.1:8455", "", false}, 400},
        {"a post", {"POST", "/", "127.0.0.1:8455", "", false}, 405},
        {"a file elsewhere", {"GET", "/../etc/passwd", "127.0.0.1:8455", "", false}, 404},
    };
    for (const auto& c : cases) EXPECT_EQ(guard.check(c.request).status, c.status) << c.what;
}

TEST(RequestGuard, OnAWildcardAddressTakesAnyNameWithThePortAndItsOwnOrigin) {
    const AccessToken token = AccessToken::generate();
    const RequestGuard guard("0.0.0.0:9000", true, true, token);
    const std::string ws = "/ws?token=" + token.text();
    EXPECT_EQ(guard.check({"GET", ws, "desk.example:9000", "https://desk.example:9000", true}).status, 200u);
    EXPECT_EQ(guard.check({"GET", ws, "desk.example:9000", "https://other.example:9000", true}).status, 403u);
    EXPECT_EQ(guard.check({"GET", ws, "desk.example:9000", "http://desk.example:9000", true}).status, 403u);
    EXPECT_EQ(guard.check({"GET", ws, "desk.example:9001", "", true}).status, 403u);
}

TEST(ListenAddress, ReadsNumericAddressesAndKnowsLoopback) {
    EXPECT_TRUE(parseListenAddress("127.0.0.1:8455").isLoopback());
    EXPECT_TRUE(parseListenAddress("127.1.2.3:0").isLoopback());
    EXPECT_TRUE(parseListenAddress("[::1]:0").isLoopback());
    EXPECT_EQ(parseListenAddress("[::1]:80").authority(81), "[::1]:81");
    EXPECT_FALSE(parseListenAddress("192.168.1.4:8455").isLoopback());
    EXPECT_TRUE(parseListenAddress("0.0.0.0:1").isWildcard());
    for (const char* bad : {"localhost:80", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", ":80", "::1:80", "[::1]80",
                            "127.0.0.1:8x", "1.2.3:4"})
        EXPECT_THROW(parseListenAddress(bad), ToolError) << bad;
}

}  // namespace
}  // namespace kestrim::tool::view
