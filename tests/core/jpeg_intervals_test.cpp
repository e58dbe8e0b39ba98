#include <gtest/gtest.h>

#include <functional>

#include "core/jpeg_intervals.h"

namespace kestrim {
namespace {

using Bytes = std::vector<uint8_t>;

// The start of image, a comment and a scan header: the splitter reads only
// their markers and lengths.
const Bytes kHeaders = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xDA, 0x00, 0x04, 0x03, 0x00};

// Ten intervals, so that the restart numbers wrap, with stuffed 0xFF bytes
// at their start, inside, and right before the next marker.
std::vector<Bytes> tenIntervals() {
    std::vector<Bytes> intervals;
    for (uint8_t i = 0; i < 10; ++i) {
        if (i % 3 == 0) intervals.push_back({0xFF, 0x00, i});
        else if (i % 3 == 1) intervals.push_back({i, 0xFF, 0x00, 0x7F});
        else intervals.push_back({i, 0xFF, 0x00});
    }
    return intervals;
}

Bytes joined(const Bytes& headers, const std::vector<Bytes>& intervals) {
    Bytes out = headers;
    JpegIntervalWriter writer(out);
    for (const Bytes& interval : intervals) writer.add(interval);
    writer.finish();
    return out;
}

// The offset of the marker after interval `index` of `tenIntervals()` in
// their join.
size_t markerAfter(size_t index) {
    size_t at = kHeaders.size();
    const std::vector<Bytes> intervals = tenIntervals();
    for (size_t i = 0; i <= index; ++i) at += intervals[i].size() + (i < index ? 2 : 0);
    return at;
}

TEST(JpegIntervals, JoinNumbersTheRestartsAndSplitTakesThemApartAgain) {
    const std::vector<Bytes> intervals = tenIntervals();
    const Bytes jpeg = joined(kHeaders, intervals);
    for (size_t i = 0; i + 1 < intervals.size(); ++i) {
        EXPECT_EQ(jpeg[markerAfter(i)], 0xFF);
        EXPECT_EQ(jpeg[markerAfter(i) + 1], 0xD0 + i % 8) << i;
    }
    EXPECT_EQ(Bytes(jpeg.end() - 2, jpeg.end()), (Bytes{0xFF, 0xD9}));

    const auto split = splitJpegIntervals(jpeg);
    ASSERT_TRUE(split);
    EXPECT_EQ(Bytes(split->headers.begin(), split->headers.end()), kHeaders);
    ASSERT_EQ(split->intervals.size(), intervals.size());
    for (size_t i = 0; i < intervals.size(); ++i)
        EXPECT_EQ(Bytes(split->intervals[i].begin(), split->intervals[i].end()), intervals[i]) << i;

    // A writer appends after what is already there.
    const Bytes again = joined(jpeg, intervals);
    EXPECT_EQ(Bytes(again.begin() + static_cast<std::ptrdiff_t>(jpeg.size()), again.end()),
              Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(kHeaders.size()), jpeg.end()));

    const auto one = splitJpegIntervals(joined(kHeaders, {{0x01}}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->intervals.size(), 1u);
}

TEST(JpegIntervals, SplitRefusesAnythingElse) {
    const Bytes good = joined(kHeaders, tenIntervals());
    const std::pair<const char*, std::function<void(Bytes&)>> cases[] = {
        {"no start of image", [](Bytes& b) { b[1] = 0xD9; }},
        {"a segment length under 2", [](Bytes& b) { b[5] = 0x01; }},
        {"a segment past the end", [](Bytes& b) { b.resize(12); }},
        {"no scan header", [](Bytes& b) { b.resize(8); }},
        {"restart markers out of sequence", [](Bytes& b) { b[markerAfter(3) + 1] = 0xD4; }},
        {"another marker in the data", [](Bytes& b) { b[markerAfter(2) + 1] = 0xC4; }},
        {"fill bytes before a marker", [](Bytes& b) { b[markerAfter(4) - 1] = 0xFF; }},
        {"an empty interval", [](Bytes& b) { b.insert(b.begin() + kHeaders.size(), {0xFF, 0xD0}); }},
        {"an end of image too early", [](Bytes& b) { b[markerAfter(5) + 1] = 0xD9; }},
        {"bytes after the end of image", [](Bytes& b) { b.push_back(0x00); }},
        {"a marker after the end of image", [](Bytes& b) { b.insert(b.end(), {0xFF, 0xD9}); }},
        {"no end of image", [](Bytes& b) { b.resize(b.size() - 2); }},
        {"a last 0xFF alone", [](Bytes& b) { b.back() = 0xFF; b.erase(b.end() - 2); }},
    };
    for (const auto& [what, spoil] : cases) {
        Bytes bad = good;
        spoil(bad);
        EXPECT_FALSE(splitJpegIntervals(bad)) << what;
    }
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(splitJpegIntervals(std::span(good).first(length))) << length;
}

}  // namespace
}  // namespace kestrim
