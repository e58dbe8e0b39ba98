#include "tool/view/page_challenge.h"

namespace kestrim::tool::view {

std::string PageChallenge::pageMessage(std::string_view nonce) { return "kestrim-view page " + std::string(nonce); }

std::string PageChallenge::serverMessage(std::string_view nonce) {
    return "kestrim-view server " + std::string(nonce);
}

bool PageChallenge::admit(std::string_view nonce, std::string_view proof) {
    if (nonce.size() != 32 || nonce.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    if (!token_.provenBy(pageMessage(nonce), proof)) return false;
    return used_.emplace(nonce).second;
}

std::string PageChallenge::answer(std::string_view nonce) const { return token_.proof(serverMessage(nonce)); }

}  // namespace kestrim::tool::view
