#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrim::tool::mcp {

using nlohmann::json;

struct ToolDefinition {
    std::string name;
    std::string description;
    json inputSchema;  // strict: types, ranges, required fields, no other properties
};

// Every tool the server offers, in the order tools/list gives them.
const std::vector<ToolDefinition>& toolCatalog();
const ToolDefinition* findTool(const std::string& name);

// Checks arguments against a tool's schema (the subset of JSON Schema the
// catalog uses); the message says which argument is wrong and how.
std::optional<std::string> argumentProblem(const ToolDefinition& tool, const json& arguments);

}  // namespace kestrim::tool::mcp
