#include "core/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kestrim::unicode {
namespace {

const icu::UnicodeSet& whitespaceAndNewlines() {
    static const icu::UnicodeSet* set = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto* s = new icu::UnicodeSet(
            icu::UnicodeString(u"[\\p{Zs}\\p{Zl}\\p{Zp}\\u0009-\\u000D\\u0085]"), status);
        s->freeze();
        return s;
    }();
    return *set;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    const auto& set = whitespaceAndNewlines();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    auto end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, end, c);
        if (c < 0 || !set.contains(c)) break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !set.contains(c)) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;  // ASCII is its own canonical form
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString na = nfd->normalize(fromUtf8(a), status);
    const icu::UnicodeString nb = nfd->normalize(fromUtf8(b), status);
    return U_SUCCESS(status) && na == nb;
}

std::string toUpper(std::string_view text) {
    return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot()));
}

std::string toLower(std::string_view text) {
    return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot()));
}

std::u16string toUtf16(std::string_view utf8) {
    const icu::UnicodeString s = fromUtf8(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                          static_cast<size_t>(s.length()));
}

}  // namespace kestrim::unicode
