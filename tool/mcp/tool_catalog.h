#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrim::tool::mcp {

using nlohmann::json;

struct ToolDefinition {
    std::string name;
    std::string title;
    std::string description;
    json inputSchema;                 // strict: types, ranges, required fields, no other properties
    std::optional<json> outputSchema = std::nullopt;  // for tools whose results carry structuredContent
    bool readOnly = false;             // changes nothing on the desktop or the clipboard
    bool destructive = true;           // may undo or overwrite what is there (irrelevant when read-only)
    bool idempotent = false;           // calling it twice does what calling it once does
};

// The tools the server offers, in the order tools/list gives them: every
// tool, or only those that change nothing.
std::vector<const ToolDefinition*> toolCatalog(bool readOnly);
const ToolDefinition* findTool(const std::string& name, bool readOnly);

// A tool as tools/list describes it; with `structured`, its output schema
// (a client of a revision before structured results gets none).
json describeTool(const ToolDefinition& tool, bool structured);

}  // namespace kestrim::tool::mcp
