#pragma once

#include <vector>

#include "client/packet_decoder.h"
#include "tests/support/agent_process.h"

namespace kestrim::test {

// For a stream at one frame a second, from the moment of a frame: writes
// KEYFRAME|1 to KEYFRAME|4 150 ms apart and returns the answers that came
// before 900 ms had passed, when the frame rate would let the next frame
// out. Stops at the first that did not come.
std::vector<client::VideoFrame> keyframesAnsweredBeforeTheNextPacedFrame(AgentProcess& agent);

}  // namespace kestrim::test
