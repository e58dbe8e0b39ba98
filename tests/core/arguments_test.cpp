#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/arguments.h"

namespace kestrim {
namespace {

TEST(Arguments, Integers) {
    EXPECT_EQ(parseIntField("+30"), 30);
    EXPECT_EQ(parseIntField("-0007"), -7);
    EXPECT_EQ(parseIntField("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(parseIntField("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(parseIntField("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseInt32Field("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(parseInt32Field("2147483648"), std::nullopt);
    for (const char* invalid : {"", "+", "-", " 1", "1 ", "1.0", "1e3", "0x10", "1_0"}) {
        EXPECT_EQ(parseIntField(invalid), std::nullopt) << invalid;
        EXPECT_EQ(parseInt32Field(invalid), std::nullopt) << invalid;
    }
}

TEST(Arguments, DoublesFollowStrtodInTheCLocaleWhateverTheProcessLocale) {
    // A locale with a comma as decimal separator, where one is installed.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(parseDoubleField("1.5"), 1.5);
    EXPECT_EQ(parseDoubleField("1,5"), std::nullopt);
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(parseDoubleField("1e1"), 10.0);
    EXPECT_EQ(parseDoubleField("0x10"), 16.0);
    EXPECT_EQ(parseDoubleField("-.5"), -0.5);
    EXPECT_TRUE(std::isinf(*parseDoubleField("-Infinity")));
    EXPECT_TRUE(std::isnan(*parseDoubleField("NaN")));
    for (const char* invalid : {"", " 1", "\t1", "1 ", "1px", "abc", "1.2.3"})
        EXPECT_EQ(parseDoubleField(invalid), std::nullopt) << invalid;
    EXPECT_EQ(parseDoubleField(std::string_view("1\0" "2", 3)), std::nullopt);
}

// As std::to_chars writes each with no format (the expected texts are its
// output), which a Mac's C++ library has only from macOS 13.3 on.
TEST(Arguments, DoublesAreWrittenInTheShortestFieldThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {80, "80"},
        {100, "100"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},  // shorter than 0.0001
        {4.35e-05, "4.35e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1e+15"},
        {1e23, "1e+23"},
        {1e300, "1e+300"},
        {123456789012345678.0, "123456789012345680"},  // whole numbers exactly, as the double holds them
        {9223372036854775808.0, "9223372036854775808"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        // Powers of two, whose double below lies closer than the one above:
        // the shortest digits are not the value rounded to as many.
        {std::ldexp(1.0, -383), "5.075883674631299e-116"},
        {std::ldexp(1.0, -140), "7.174648137343064e-43"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDoubleField(c.value), c.text) << c.text;

    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(formatDoubleField(1.5), "1.5");
    EXPECT_EQ(formatDoubleField(2.5e-7), "2.5e-07");
    std::setlocale(LC_ALL, "C");

    std::mt19937_64 bits(7);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t pattern = bits();
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        if (std::isfinite(value)) {
            EXPECT_EQ(parseDoubleField(formatDoubleField(value)), value) << value;
        }
    }
}

}  // namespace
}  // namespace kestrim
