#include <gtest/gtest.h>

#include "core/base64.h"

namespace kestrim {
namespace {

TEST(Base64, RoundTripsEveryRemainder) {
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "a|b\nc\r\xFF"})
        EXPECT_EQ(base64::decode(base64::encode(text)), text);
    EXPECT_EQ(base64::encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64::encode(std::string_view("fo")), "Zm8=");
}

TEST(Base64, DecodingIsStrict) {
    for (const char* invalid : {"Zm8", "Zm9v ", " Zm9v", "Zm 9v", "Zm9v\n", "Zm*v", "Z===", "Zm=v", "Zm8=Zm8=", "=Zm8",
                                "Zm9-", "Zm9_"})
        EXPECT_EQ(base64::decode(invalid), std::nullopt) << invalid;
    EXPECT_EQ(base64::decode("/w=="), std::string("\xFF"));
}

}  // namespace
}  // namespace kestrim
