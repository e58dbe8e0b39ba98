#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_agent.h"

namespace kestrim::test {

// A simulated agent whose main display is also the one capturable display.
inline void useDisplay(SimAgent& sim, double width, double height) {
    sim.desktop().setMainDisplayBounds({0, 0, width, height});
    sim.capture().setDisplays({{1, static_cast<int64_t>(width), static_cast<int64_t>(height)}});
}

// Runs a STREAM line and lets the capture service grant the content and the
// start, as the system does when nothing goes wrong.
inline void startStreaming(SimAgent& sim, const std::string& line) {
    sim.execute(line);
    ASSERT_TRUE(sim.capture().completeNext()) << "no content request";
    ASSERT_TRUE(sim.capture().completeNext()) << "no start request";
}

inline std::vector<client::VideoFrame> videoFrames(SimAgent& sim) {
    std::vector<client::VideoFrame> out;
    for (auto& p : sim.packets())
        if (auto* f = std::get_if<client::VideoFrame>(&p)) out.push_back(*f);
    return out;
}

inline std::vector<client::CursorReport> cursorReports(SimAgent& sim) {
    std::vector<client::CursorReport> out;
    for (auto& p : sim.packets())
        if (auto* c = std::get_if<client::CursorReport>(&p)) out.push_back(*c);
    return out;
}

inline std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace kestrim::test
