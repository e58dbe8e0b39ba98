#include "core/arguments.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// A magnitude as significant digits (no trailing zero but for zero itself)
// and the power of ten of the first: 1250 is {"125", 3}.
struct Significand {
    std::string digits;
    int exponent = 0;
};

// `magnitude` rounded to `precision` + 1 significant digits. Read from
// printf's scientific form, skipping the decimal point, which the process
// locale chooses.
Significand rounded(double magnitude, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
    Significand s;
    const char* c = text;
    for (; *c != 'e'; ++c) {
        if (*c >= '0' && *c <= '9') s.digits += *c;
    }
    s.exponent = std::atoi(c + 1);
    return s;
}

// The next significand up with as many digits: {"129", 3} is {"13", 3}
// after {"129", 3} + 1 = 1300; {"999", 0} is {"1", 1}.
Significand nextUp(Significand s) {
    size_t i = s.digits.size();
    while (i > 0 && s.digits[i - 1] == '9') s.digits[--i] = '0';
    if (i == 0) {
        s.digits.insert(s.digits.begin(), '1');
        s.digits.pop_back();
        ++s.exponent;
    } else {
        ++s.digits[i - 1];
    }
    return s;
}

void dropTrailingZeros(Significand& s) {
    while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
}

std::string scientificText(const Significand& s) {
    std::string text(1, s.digits[0]);
    if (s.digits.size() > 1) text.append(1, '.').append(s.digits, 1);
    const int power = std::abs(s.exponent);
    text += s.exponent < 0 ? "e-" : "e+";
    if (power < 10) text += '0';
    return text + std::to_string(power);
}

bool readsBackAs(const Significand& s, double magnitude) {
    return parseDoubleField(scientificText(s)) == magnitude;
}

// The fewest significant digits that read back as `magnitude`: the value
// rounded to them, or else the one next up, which is nearer to it than to
// the next double up where the double below lies closer (a power of two).
Significand shortestSignificand(double magnitude) {
    constexpr int kMaxPrecision = std::numeric_limits<double>::max_digits10 - 1;
    for (int precision = 0;; ++precision) {
        Significand s = rounded(magnitude, precision);
        if (precision < kMaxPrecision && !readsBackAs(s, magnitude)) {
            s = nextUp(s);
            if (!readsBackAs(s, magnitude)) continue;
        }
        dropTrailingZeros(s);
        return s;
    }
}

std::string fixedText(const Significand& s, double magnitude) {
    const int digits = static_cast<int>(s.digits.size());
    if (s.exponent >= digits - 1) {
        // A whole number: every digit of its exact value.
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", magnitude);
        return text;
    }
    std::string text;
    if (s.exponent >= 0) {
        const size_t whole = static_cast<size_t>(s.exponent) + 1;
        return text.append(s.digits, 0, whole).append(1, '.').append(s.digits, whole);
    }
    return text.append("0.").append(static_cast<size_t>(-s.exponent - 1), '0').append(s.digits);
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

std::string formatDoubleField(double value) {
    const double magnitude = std::fabs(value);
    const Significand s = shortestSignificand(magnitude);
    std::string fixed = fixedText(s, magnitude);
    std::string scientific = scientificText(s);
    std::string& shorter = fixed.size() <= scientific.size() ? fixed : scientific;
    return std::signbit(value) ? "-" + shorter : shorter;
}

}  // namespace kestrim
