#include "platform/linux/text_types.h"

#include <algorithm>

#include "platform/linux/latin1_text.h"

namespace kestrim::linux_common {
namespace {

constexpr std::string_view kLatin1Type = "STRING";

}  // namespace

std::optional<std::string_view> preferredTextType(std::span<const std::string> offered) {
    for (std::string_view type : kTextTypes)
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) return type;
    return std::nullopt;
}

std::string bytesForType(std::string_view type, std::string_view utf8) {
    return type == kLatin1Type ? latin1FromUtf8(utf8) : std::string(utf8);
}

std::string textFromType(std::string_view type, std::string bytes) {
    return type == kLatin1Type ? utf8FromLatin1(bytes) : wellFormedUtf8(std::move(bytes));
}

}  // namespace kestrim::linux_common
