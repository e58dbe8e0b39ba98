#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace kestrim::tool::mcp {

using nlohmann::json;

// The parts of a tools/call result.
json textContent(const std::string& text);
json imageContent(std::span<const uint8_t> jpeg);
json textResult(const std::string& text);
// With structuredContent for a tool that declares an output schema.
json structuredResult(json content, json structured);
// A tool that ran and could not do its work: the message says what to do.
json failureResult(const std::string& message);

}  // namespace kestrim::tool::mcp
