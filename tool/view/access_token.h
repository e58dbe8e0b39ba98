#pragma once

#include <string>
#include <string_view>

namespace kestrim::tool::view {

// The secret a page shows to open its socket: 128 random bits from the
// system's generator, as 32 lower-case hexadecimal digits, new every run.
class AccessToken {
public:
    static AccessToken generate();

    const std::string& text() const { return text_; }
    // Compares in time that does not depend on where the texts differ.
    bool matches(std::string_view offered) const;

private:
    explicit AccessToken(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace kestrim::tool::view
