#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/sim_agent.h"

namespace kestrim::test {

using Events = std::vector<std::string>;

// Runs command lines on a fresh simulated agent and returns the events it posted.
inline Events postedBy(const std::vector<std::string>& lines,
                       const std::function<void(SimDesktop&)>& setUp = {}) {
    SimAgent sim(setUp);
    for (const auto& line : lines) sim.execute(line);
    return sim.desktop().posted();
}

}  // namespace kestrim::test
