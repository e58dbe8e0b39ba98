#include <gtest/gtest.h>

#include "tool/tool_error.h"
#include "tool/web/access_token.h"
#include "tool/web/connection_slots.h"
#include "tool/web/host_guard.h"
#include "tool/web/listen_address.h"

namespace kestrim::tool::web {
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

struct HostCase {
    const char* what;
    std::string host;
    std::string origin;
    bool allowed;
};

void expectCases(const HostGuard& guard, const std::vector<HostCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(guard.allows(c.host, c.origin), c.allowed) << c.what;
}

TEST(HostGuard, TakesOnlyTheListenAddressAndItsOwnOrigin) {
    expectCases(HostGuard(parseListenAddress("127.0.0.1:8455"), 8455, false), {
        {"the address", "127.0.0.1:8455", "", true},
        {"with its origin", "127.0.0.1:8455", "http://127.0.0.1:8455", true},
        {"a foreign origin", "127.0.0.1:8455", "http://evil.example", false},
        {"an https origin on http", "127.0.0.1:8455", "https://127.0.0.1:8455", false},
        {"another port's origin", "127.0.0.1:8455", "http://127.0.0.1:8456", false},
        {"an origin with a path", "127.0.0.1:8455", "http://127.0.0.1:8455/x", false},
        {"a foreign host", "evil.example:8455", "", false},
        {"a rebound name", "rebound.example", "", false},
        {"localhost", "localhost:8455", "", false},
        {"no port", "127.0.0.1", "", false},
        {"no host", "", "", false},
        {"an empty port", "127.0.0.1:", "", false},
    });
    expectCases(HostGuard(parseListenAddress("[::1]:9000"), 9000, false), {
        {"IPv6", "[::1]:9000", "http://[::1]:9000", true},
        {"IPv6 without brackets", "::1:9000", "", false},
        {"an unclosed bracket", "[::1:9000", "", false},
    });
}

TEST(HostGuard, OnAWildcardAddressTakesAnyNameWithThePortAndItsOwnOrigin) {
    expectCases(HostGuard(parseListenAddress("0.0.0.0:9000"), 9000, true), {
        {"a name", "desk.example:9000", "https://desk.example:9000", true},
        {"another name's origin", "desk.example:9000", "https://other.example:9000", false},
        {"an http origin", "desk.example:9000", "http://desk.example:9000", false},
        {"another port", "desk.example:9001", "", false},
    });
}

TEST(HostGuard, OnTheSchemesDefaultPortTakesTheBareHostAsBrowsersSendIt) {
    expectCases(HostGuard(parseListenAddress("127.0.0.1:80"), 80, false), {
        {"the bare host", "127.0.0.1", "http://127.0.0.1", true},
        {"the host with the port", "127.0.0.1:80", "http://127.0.0.1:80", true},
        {"a bare host and an origin with the port", "127.0.0.1", "http://127.0.0.1:80", true},
        {"an https origin", "127.0.0.1", "https://127.0.0.1", false},
        {"another port", "127.0.0.1:8080", "", false},
    });
    expectCases(HostGuard(parseListenAddress("[::1]:443"), 443, true), {
        {"the bare host over TLS", "[::1]", "https://[::1]", true},
        {"an http origin", "[::1]", "http://[::1]", false},
    });
    // Port 80 over TLS is no default: its port must be written.
    expectCases(HostGuard(parseListenAddress("127.0.0.1:80"), 80, true), {
        {"the bare host", "127.0.0.1", "", false},
        {"the host with the port", "127.0.0.1:80", "https://127.0.0.1:80", true},
    });
}

TEST(ListenAddress, NamesTheHostsABrowserCanOpen) {
    using boost::asio::ip::make_address;
    const std::vector<boost::asio::ip::address> interfaces = {
        make_address("127.0.0.1"), make_address("10.1.2.3"), make_address("::1"), make_address("fe80::1"),
        make_address("2001:db8::5"), make_address("10.1.2.3")};
    EXPECT_EQ(browserHosts(parseListenAddress("127.0.0.1:8455"), interfaces), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(browserHosts(parseListenAddress("0.0.0.0:8455"), interfaces),
              (std::vector<std::string>{"10.1.2.3", "127.0.0.1"}));
    EXPECT_EQ(browserHosts(parseListenAddress("[::]:8455"), interfaces),
              (std::vector<std::string>{"10.1.2.3", "2001:db8::5", "127.0.0.1", "::1"}));
    EXPECT_EQ(browserHosts(parseListenAddress("0.0.0.0:8455"), {}), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(browserAuthority("127.0.0.1", 80, false), "127.0.0.1");
    EXPECT_EQ(browserAuthority("127.0.0.1", 443, false), "127.0.0.1:443");
    EXPECT_EQ(browserAuthority("::1", 443, true), "[::1]");
    EXPECT_EQ(browserAuthority("::1", 8455, true), "[::1]:8455");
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

TEST(ConnectionSlots, OneConnectionTooManyPushesOutTheOldest) {
    ConnectionSlots slots(2);
    std::vector<int> closed;
    auto first = slots.take([&] { closed.push_back(1); });
    auto second = slots.take([&] { closed.push_back(2); });
    second.release();  // it showed its token
    auto third = slots.take([&] { closed.push_back(3); });
    EXPECT_TRUE(closed.empty());
    auto fourth = slots.take([&] { closed.push_back(4); });
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_EQ(slots.open(), 2u);
    first.release();  // the pushed-out connection ends later
    EXPECT_EQ(slots.open(), 2u);
    auto fifth = slots.take([&] { closed.push_back(5); });
    EXPECT_EQ(closed, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace kestrim::tool::web
