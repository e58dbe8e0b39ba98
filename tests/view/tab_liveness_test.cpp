#include "tool/view/tab_liveness.h"

#include <gtest/gtest.h>

namespace kestrim::tool::view {
namespace {

using namespace std::chrono_literals;
using Action = TabLiveness::Action;

TEST(TabLiveness, AsksAQuietTabThatHoldsInputAndReleasesOneThatDoesNotAnswer) {
    const TabLiveness::TimePoint t0{std::chrono::seconds(100)};
    TabLiveness liveness(t0);
    // A tab that holds nothing is never asked, however quiet.
    EXPECT_EQ(liveness.check(t0 + 60s, false), Action::None);

    liveness.heard(t0 + 60s);
    EXPECT_EQ(liveness.check(t0 + 61s, true), Action::None);
    EXPECT_EQ(liveness.check(t0 + 62s, true), Action::Ping);
    EXPECT_EQ(liveness.check(t0 + 63s, true), Action::None);  // the answer has time to come
    liveness.heard(t0 + 63s);                                    // it came
    EXPECT_EQ(liveness.check(t0 + 64s, true), Action::None);
    EXPECT_EQ(liveness.check(t0 + 65s, true), Action::Ping);
    EXPECT_EQ(liveness.check(t0 + 67s, true), Action::None);
    EXPECT_EQ(liveness.check(t0 + 68s, true), Action::Release);  // no answer in 3 s
    EXPECT_EQ(liveness.check(t0 + 69s, false), Action::None);
}

}  // namespace
}  // namespace kestrim::tool::view
