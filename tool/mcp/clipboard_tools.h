#pragma once

#include <nlohmann/json.hpp>

#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

json clipboardGetTool(CallContext& context);
json clipboardSetTool(CallContext& context, const json& arguments);

}  // namespace kestrim::tool::mcp
