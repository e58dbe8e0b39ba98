#include "tool/view/frame_flow.h"

#include <gtest/gtest.h>

namespace kestrim::tool::view {
namespace {

SharedFrame frame(uint8_t number) { return shareFrame(std::make_shared<const std::vector<uint8_t>>(1, number), {}); }

// The number of the frame that may go, or 0 for none.
int numberOf(const std::optional<SharedFrame>& sent) { return sent ? (*sent)->packet->front() : 0; }

TEST(FrameFlow, KeepsTwoInFlightAndTheNewestWaiting) {
    FrameFlow flow;
    EXPECT_EQ(numberOf(flow.offer(frame(1))), 1);
    EXPECT_EQ(numberOf(flow.offer(frame(2))), 2);
    EXPECT_FALSE(flow.offer(frame(3)));
    EXPECT_FALSE(flow.offer(frame(4)));  // replaces 3: the newest screen wins
    EXPECT_EQ(flow.inFlight(), 2);
    EXPECT_EQ(numberOf(flow.drawn()), 4);
    EXPECT_EQ(flow.inFlight(), 2);
    EXPECT_FALSE(flow.drawn());
    EXPECT_FALSE(flow.drawn());
    EXPECT_EQ(flow.inFlight(), 0);
    EXPECT_EQ(numberOf(flow.offer(frame(5))), 5);
}

TEST(FrameFlow, RefusesAnAcknowledgementOfNothing) {
    FrameFlow flow;
    EXPECT_THROW(flow.drawn(), std::logic_error);
    flow.offer(frame(1));
    flow.drawn();
    EXPECT_THROW(flow.drawn(), std::logic_error);
}

}  // namespace
}  // namespace kestrim::tool::view
