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

const std::string kNonce = "0123456789abcdef0123456789abcdef";

TEST(PageRoutes, ServesThePagesFilesAndItsSocketToAPageThatProvesItKnowsTheToken) {
    PageRoutes routes(web::AccessToken::generate());
    const web::AccessToken& token = routes.token();
    const auto socket = [&](const std::string& nonce, const std::string& proof) {
        return "/ws?nonce=" + nonce + "&proof=" + proof;
    };
    const std::string proof = token.proof(PageChallenge::pageMessage(kNonce));
    const RouteCase cases[] = {
        {"the page", "GET", "/", false, 200},
        {"the script", "GET", "/viewer.js", false, 200},
        {"the socket", "GET", socket(kNonce, proof), true, 200},
        {"the same proof again", "GET", socket(kNonce, proof), true, 401},
        {"the token itself", "GET", "/ws?token=" + token.text(), true, 401},
        {"the token as the proof", "GET", socket(std::string(31, '1') + "2", token.text()), true, 401},
        {"another nonce's proof", "GET", socket(std::string(32, 'a'), proof), true, 401},
        {"a proof under another token", "GET",
         socket(std::string(32, 'b'), web::AccessToken::generate().proof(PageChallenge::pageMessage(std::string(32, 'b')))),
         true, 401},
        {"a short nonce", "GET", socket("abc", token.proof(PageChallenge::pageMessage("abc"))), true, 401},
        {"an upper-case nonce", "GET",
         socket(std::string(32, 'A'), token.proof(PageChallenge::pageMessage(std::string(32, 'A')))), true, 401},
        {"nothing", "GET", "/ws", true, 401},
        {"the socket without an upgrade", "GET", socket(std::string(32, 'c'), proof), false, 400},
        {"a post", "POST", "/", false, 405},
        {"a file elsewhere", "GET", "/../etc/passwd", false, 404},
    };
    for (const auto& c : cases) EXPECT_EQ(routes.check(c.method, c.target, c.upgrade).status, c.status) << c.what;
}

TEST(PageRoutes, AnswersTheNonceWithTheServersOwnProof) {
    PageRoutes routes(web::AccessToken::generate());
    const std::string nonce(32, 'e');
    const Verdict verdict =
        routes.check("GET", "/ws?proof=" + routes.token().proof(PageChallenge::pageMessage(nonce)) + "&nonce=" + nonce, true);
    ASSERT_EQ(verdict.status, 200u);
    EXPECT_EQ(verdict.hello, routes.token().proof(PageChallenge::serverMessage(nonce)));
    EXPECT_NE(verdict.hello, routes.token().proof(PageChallenge::pageMessage(nonce)));
    EXPECT_EQ(verdict.hello.size(), 64u);
}

}  // namespace
}  // namespace kestrim::tool::view
