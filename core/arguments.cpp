#include "core/arguments.h"

#include <locale.h>
#include <stdlib.h>

#include <limits>
#include <string>

namespace kestrim {
namespace {

// Accumulates negatively for "-" so that the most negative value fits.
template <typename Int>
std::optional<Int> parseSignedDecimal(std::string_view field) {
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    if (i == field.size()) return std::nullopt;
    Int value = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        const Int digit = c - '0';
        if (negative) {
            if (value < (std::numeric_limits<Int>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<Int>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isLeadingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<int64_t> parseIntField(std::string_view field) {
    return parseSignedDecimal<int64_t>(field);
}

std::optional<int32_t> parseInt32Field(std::string_view field) {
    return parseSignedDecimal<int32_t>(field);
}

std::optional<double> parseDoubleField(std::string_view field) {
    if (field.empty() || isLeadingBlank(field.front())) return std::nullopt;
    const std::string text(field);  // strtod needs a terminator; a NUL inside stops it short
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kestrim
