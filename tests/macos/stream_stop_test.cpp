#include <gtest/gtest.h>

#include "platform/macos/stream_stop.h"

namespace kestrim::test {
namespace {

TEST(StreamStop, OnlyAStopTheAgentDidNotAskForIsReportedWithTheUsersMark) {
    EXPECT_FALSE(macos::stopToReport(true, CaptureError{"stopped", true}));
    EXPECT_FALSE(macos::stopToReport(true, CaptureError{"display gone", false}));
    const auto byUser = macos::stopToReport(false, CaptureError{"stopped", true});
    ASSERT_TRUE(byUser);
    EXPECT_TRUE(byUser->stoppedByUser);
    const auto other = macos::stopToReport(false, CaptureError{"display gone", false});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->stoppedByUser);
    EXPECT_EQ(other->message, "display gone");
}

}  // namespace
}  // namespace kestrim::test
