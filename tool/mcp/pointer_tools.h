#pragma once

#include <nlohmann/json.hpp>

#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// The tools that move the pointer and press its buttons. Each returns its
// tools/call result once the agent has carried it out.
json clickTool(CallContext& context, const json& arguments);
json moveTool(CallContext& context, const json& arguments);
json dragTool(CallContext& context, const json& arguments);
json scrollTool(CallContext& context, const json& arguments);
json mouseDownTool(CallContext& context, const json& arguments);
json mouseUpTool(CallContext& context, const json& arguments);

}  // namespace kestrim::tool::mcp
