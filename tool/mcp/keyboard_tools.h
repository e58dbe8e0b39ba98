#pragma once

#include <nlohmann/json.hpp>

#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// The tools that type and press keys. Each returns its tools/call result
// once the agent has carried it out.
json typeTool(CallContext& context, const json& arguments);
json keyTool(CallContext& context, const json& arguments);
json keyDownTool(CallContext& context, const json& arguments);
json keyUpTool(CallContext& context, const json& arguments);

}  // namespace kestrim::tool::mcp
