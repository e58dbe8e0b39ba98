#pragma once

#include "tool/mcp/call_context.h"
#include "tool/mcp/screen_watch.h"

namespace kestrim::tool::mcp {

// The screen as it is now: asks the agent for a numbered keyframe and waits
// for the frame that answers it, taken after the agent read the request
// (so after every command sent before it). Throws ToolFailure when the
// agent does not answer in time or is lost.
SeenFrame freshFrame(CallContext& context);

// That the agent has carried out the commands sent so far and can still
// see the display: an action that went nowhere is not reported done. Where
// the screen cannot be captured there is nothing to ask, and it returns.
void confirmCarriedOut(CallContext& context);

}  // namespace kestrim::tool::mcp
