#pragma once

#include <string>
#include <string_view>

#include "core/utf8.h"

// Unicode rules of the command language, all from ICU and independent of the
// process locale. Strings are UTF-8 throughout the core.
namespace kestrim::unicode {

using kestrim::isValidUtf8;

// Removes from both ends every white-space or line-break character: general
// categories Zs, Zl and Zp, U+0009..U+000D and U+0085.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Unicode string equality: true when the two are canonically equivalent.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Full case mappings (one character may become several), root locale.
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);

// Valid UTF-8 in, UTF-16 out.
std::u16string toUtf16(std::string_view utf8);

}  // namespace kestrim::unicode
