#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/stream_settings.h"
#include "tests/capture/capture_fixture.h"

namespace kestrim::test {
namespace {

struct StoredCase {
    std::string line;
    int64_t fps;
    double quality;
    double scale;
};

TEST(StreamCommand, ClampsAndIgnoresFieldByField) {
    const StoredCase cases[] = {
        {"STREAM", 0, 0.8, 1.0},
        {"STREAM|0", 0, 0.8, 1.0},
        {"STREAM|-3", 0, 0.8, 1.0},
        {"STREAM|500", 60, 0.8, 1.0},
        {"STREAM|+30", 30, 0.8, 1.0},
        {"STREAM|30.0", 0, 0.8, 1.0},
        {"STREAM| 30|70", 0, 0.7, 1.0},
        {"STREAM||70", 0, 0.7, 1.0},
        {"STREAM|99999999999999999999", 0, 0.8, 1.0},
        {"STREAM|30|10", 30, 0.28, 1.0},
        {"STREAM|30|100", 30, 0.96, 1.0},
        {"STREAM|30|80", 30, 0.8, 1.0},
        {"STREAM|30|80|0.2", 30, 0.8, 0.4},
        {"STREAM|30|80|2", 30, 0.8, 1.0},
        {"STREAM|30|80|50", 30, 0.8, 1.0},
        {"STREAM|abc|70", 0, 0.7, 1.0},
        {"STREAM|30|nan|nan", 30, 0.96, 1.0},
        {"STREAM|30|inf|inf", 30, 0.96, 1.0},
        {"STREAM|30|-inf|-inf", 30, 0.28, 0.4},
        {"STREAM|30|80|0.5|x", 30, 0.8, 0.5},
        {"STREAM|30|8O|0,5", 30, 0.8, 1.0},
    };
    for (const auto& c : cases) {
        SimAgent sim;
        sim.execute(c.line);
        const StreamSettings s = sim.agent().state().streamSettings();
        EXPECT_EQ(s.fps, c.fps) << c.line;
        EXPECT_DOUBLE_EQ(s.quality, c.quality) << c.line;
        EXPECT_DOUBLE_EQ(s.scale, c.scale) << c.line;
    }
}

struct ChangeCase {
    const char* what;
    StreamSettings before;
    std::optional<int64_t> fps;
    std::optional<double> quality;
    std::optional<double> scale;
    bool reconfigure;
    bool forceKeyframe;
};

TEST(UpdateStreamSettings, ReportsWhenTheStreamMustChangeAndForcesAKeyframeOnlyWhenSwitchedOn) {
    const StreamSettings off{0, 0.8, 1.0, false};
    const StreamSettings on{30, 0.8, 0.5, false};
    const ChangeCase cases[] = {
        {"nothing given", on, {}, {}, {}, false, false},
        {"switched on", off, 30, {}, {}, true, true},
        {"switched on with a clamped rate", off, 500, {}, {}, true, true},
        {"slowed down", on, 15, {}, {}, true, false},
        {"switched off", on, 0, {}, {}, true, false},
        {"same rate", on, 30, {}, {}, false, false},
        {"quality only", on, {}, 0.5, {}, false, false},
        {"scale within tolerance", on, {}, {}, 0.51, false, false},
        {"scale beyond tolerance", on, {}, {}, 0.52, true, false},
        {"scale clamped to where it was", StreamSettings{30, 0.8, 1.0, false}, {}, {}, 7.0, false, false},
    };
    for (const auto& c : cases) {
        StreamSettings s = c.before;
        EXPECT_EQ(updateStreamSettings(s, c.fps, c.quality, c.scale), c.reconfigure) << c.what;
        EXPECT_EQ(s.forceKeyframe, c.forceKeyframe) << c.what;
    }
}

TEST(UpdateStreamSettings, SmallScaleStepsAreStoredEvenWhenTheyChangeNothingYet) {
    StreamSettings s{30, 0.8, 0.5, false};
    EXPECT_FALSE(updateStreamSettings(s, {}, {}, 0.51));
    EXPECT_DOUBLE_EQ(s.scale, 0.51);
    EXPECT_FALSE(updateStreamSettings(s, {}, {}, 0.52));
    EXPECT_DOUBLE_EQ(s.scale, 0.52);
}

TEST(KeyframeCommand, SetsTheFlagEvenWhileNotStreaming) {
    SimAgent sim;
    sim.agent().state().clearKeyframe();
    sim.execute("KEYFRAME|ignored|fields");
    EXPECT_TRUE(sim.agent().state().streamSettings().forceKeyframe);
    EXPECT_EQ(sim.agent().state().streamSettings().fps, 0);
    EXPECT_TRUE(sim.packets().empty());
}

}  // namespace
}  // namespace kestrim::test
