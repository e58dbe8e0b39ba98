#include "tool/view/tab_outbox.h"

#include <gtest/gtest.h>

namespace kestrim::tool::view {
namespace {

SharedBytes bytes(std::initializer_list<uint8_t> values) { return std::make_shared<const std::vector<uint8_t>>(values); }
// A frame not in the tiled form: it goes whole, and its first byte names it.
SharedFrame frame(uint8_t number) { return shareFrame(bytes({number}), {}); }

// What goes next, as text: "c:TEXT" for control, else the first byte's number; "-" for nothing.
std::string next(TabOutbox& outbox) {
    const auto message = outbox.next();
    if (!message) return "-";
    if (message->text) return "c:" + std::string(message->bytes->begin(), message->bytes->end());
    return std::to_string(message->bytes->front());
}

TEST(TabOutbox, OnlyTheNewestOfEachKindWaitsAndControlGoesFirst) {
    TabOutbox outbox;
    outbox.frame(frame(1));
    outbox.frame(frame(2));  // 1 had not gone yet: it never goes
    outbox.clipboard(bytes({51}));
    outbox.clipboard(bytes({52}));
    outbox.cursor(bytes({61}));
    outbox.cursor(bytes({62}));
    outbox.control("HELLO|x");
    outbox.control("PING");
    EXPECT_EQ(outbox.waitingBytes(), 1u + 1 + 1 + 7 + 4);
    const std::vector<std::string> expected = {"c:HELLO|x", "c:PING", "2", "52", "62", "-"};
    for (const auto& e : expected) EXPECT_EQ(next(outbox), e);
    EXPECT_EQ(outbox.waitingBytes(), 0u);
}

TEST(TabOutbox, FramesWaitForAcknowledgementsWithTwoInFlight) {
    TabOutbox outbox;
    outbox.frame(frame(1));
    EXPECT_EQ(next(outbox), "1");
    outbox.frame(frame(2));
    EXPECT_EQ(next(outbox), "2");
    outbox.frame(frame(3));
    outbox.frame(frame(4));
    outbox.cursor(bytes({9}));
    EXPECT_EQ(next(outbox), "9");  // the frames wait, the cursor does not
    EXPECT_EQ(next(outbox), "-");
    outbox.drawn();
    EXPECT_EQ(next(outbox), "4");
    outbox.drawn();
    outbox.drawn();
    EXPECT_THROW(outbox.drawn(), std::logic_error);  // a page that acknowledges what it never got
}

TEST(TabOutbox, AClosingTabSendsOnlyItsControlMessages) {
    TabOutbox outbox;
    outbox.frame(frame(1));
    outbox.control("BYE|why");
    const auto message = outbox.nextControl();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text);
    EXPECT_FALSE(outbox.nextControl());
}

}  // namespace
}  // namespace kestrim::tool::view
