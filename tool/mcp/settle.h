#pragma once

#include <chrono>

#include "tool/mcp/call_context.h"
#include "tool/mcp/stillness.h"

namespace kestrim::tool::mcp {

struct Settled {
    bool changed = false;  // the screen changed during the watch
    bool still = false;    // it was still for the quiet period, confirmed, before time ran out
    SeenFrame newest;      // the newest frame at the end (the confirming keyframe when still)
};

// Watches the screen until it has been still for the quiet period (0.3 s)
// after the call, or after its first change with Until::Change, or until
// `limit` has passed. The stream runs fast meanwhile, so every change is
// seen within a frame; stillness is confirmed with a numbered keyframe
// asked for so that its answer comes as the period ends, so a stall of the
// agent is never taken for a still screen.
Settled settle(CallContext& context, Stillness::Until until, std::chrono::milliseconds limit);

}  // namespace kestrim::tool::mcp
