#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "tool/mcp/tool_catalog.h"

namespace kestrim::tool::mcp {

// Checks arguments against a tool's schema (the subset of JSON Schema the
// catalog uses); the message says which argument is wrong and how.
std::optional<std::string> argumentProblem(const ToolDefinition& tool, const json& arguments);

// A value as a message shows it: numbers with an integral value as integers
// (5000, not 5000.0), anything else as JSON.
std::string shownValue(const json& value);

}  // namespace kestrim::tool::mcp
