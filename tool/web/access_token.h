#pragma once

#include <string>
#include <string_view>

namespace kestrim::tool::web {

// The secret a client shows to be let in: 128 random bits from the system's
// generator, as 32 lower-case hexadecimal digits, new every run.
class AccessToken {
public:
    static AccessToken generate();

    const std::string& text() const { return text_; }
    // Compares in time that does not depend on where the texts differ.
    bool matches(std::string_view offered) const;
    // HMAC-SHA256 of `message` under the token, in lower-case hexadecimal:
    // shows that one knows the token without showing the token.
    std::string proof(std::string_view message) const;
    // Whether `offered` is the proof of `message`, compared as `matches` does.
    bool provenBy(std::string_view message, std::string_view offered) const;

private:
    explicit AccessToken(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace kestrim::tool::web
