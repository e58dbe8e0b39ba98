#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrim::tool::mcp {

using TimePoint = std::chrono::steady_clock::time_point;

// Decides from the frames of a stream when the screen has been still long
// enough. The agent sends frames when the screen may have changed; a frame
// identical to the one before (a repaint of the same pixels, a keyframe of a
// still screen) is not a change.
class Stillness {
public:
    explicit Stillness(std::chrono::milliseconds quietPeriod) : quietPeriod_(quietPeriod) {}

    // Returns whether the frame differs from the one before it. The first
    // frame starts the watch.
    bool onFrame(const std::vector<uint8_t>& jpeg, TimePoint arrived);
    // When the screen will have been still for the quiet period, unless
    // another change comes first; only after the first frame.
    TimePoint stillAt() const { return *lastChange_ + quietPeriod_; }
    // Whether any frame after the first differed from the first.
    bool changed() const { return changed_; }

private:
    std::chrono::milliseconds quietPeriod_;
    std::optional<TimePoint> lastChange_;
    std::vector<uint8_t> first_;
    std::vector<uint8_t> previous_;
    bool changed_ = false;
};

}  // namespace kestrim::tool::mcp
