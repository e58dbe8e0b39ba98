#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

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

}  // namespace
}  // namespace kestrim
