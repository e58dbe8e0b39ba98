#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// The tools that look at the screen. Each returns its tools/call result.
json screenshotTool(CallContext& context);
json zoomTool(CallContext& context, const json& arguments);
json cursorPositionTool(CallContext& context);
json waitTool(CallContext& context, const json& arguments);

// The result of an action that was carried out: what was done, and with
// --screenshot-after-actions the screen once it has settled.
json actionResult(CallContext& context, std::string done);

}  // namespace kestrim::tool::mcp
