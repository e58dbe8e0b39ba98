#include "tool/web/access_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <span>
#include <stdexcept>

namespace kestrim::tool::web {
namespace {

std::string hex(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

bool sameInConstantTime(std::string_view a, std::string_view b) {
    // The lengths are no secret: every token and every proof has a fixed one.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

AccessToken AccessToken::generate() {
    std::array<unsigned char, 16> bits{};
    if (RAND_bytes(bits.data(), static_cast<int>(bits.size())) != 1)
        throw std::runtime_error("the system's random generator gave no bytes for the access token");
    return AccessToken(hex(bits));
}

bool AccessToken::matches(std::string_view offered) const { return sameInConstantTime(offered, text_); }

std::string AccessToken::proof(std::string_view message) const {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    HMAC(EVP_sha256(), text_.data(), static_cast<int>(text_.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest.data(), &length);
    return hex(std::span(digest.data(), length));
}

bool AccessToken::provenBy(std::string_view message, std::string_view offered) const {
    return sameInConstantTime(offered, proof(message));
}

}  // namespace kestrim::tool::web
