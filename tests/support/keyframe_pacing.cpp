#include "tests/support/keyframe_pacing.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace kestrim::test {

std::vector<client::VideoFrame> keyframesAnsweredBeforeTheNextPacedFrame(AgentProcess& agent) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const auto first = Clock::now();
    std::vector<client::VideoFrame> answers;
    for (uint16_t number = 1; number <= 4; ++number) {
        std::this_thread::sleep_until(first + number * 150ms);
        agent.writeLine("KEYFRAME|" + std::to_string(number));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first + 900ms - Clock::now());
        auto answer = agent.frameAnswering(number, std::max(left, 1ms));
        if (!answer) break;
        answers.push_back(std::move(*answer));
    }
    return answers;
}

}  // namespace kestrim::test
