#include "tool/view/access_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace kestrim::tool::view {

AccessToken AccessToken::generate() {
    std::array<unsigned char, 16> bits{};
    if (RAND_bytes(bits.data(), static_cast<int>(bits.size())) != 1)
        throw std::runtime_error("the system's random generator gave no bytes for the access token");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bits) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return AccessToken(std::move(text));
}

bool AccessToken::matches(std::string_view offered) const {
    // The length is no secret: every token has 32 digits.
    return offered.size() == text_.size() && CRYPTO_memcmp(offered.data(), text_.data(), text_.size()) == 0;
}

}  // namespace kestrim::tool::view
