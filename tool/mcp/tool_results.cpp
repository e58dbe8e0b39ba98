#include "tool/mcp/tool_results.h"

#include "core/base64.h"

namespace kestrim::tool::mcp {

json textContent(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

json imageContent(std::span<const uint8_t> jpeg) {
    return {{"type", "image"}, {"data", base64::encode(jpeg)}, {"mimeType", "image/jpeg"}};
}

json textResult(const std::string& text) { return {{"content", json::array({textContent(text)})}}; }

json structuredResult(json content, json structured) {
    return {{"content", std::move(content)}, {"structuredContent", std::move(structured)}};
}

json failureResult(const std::string& message) {
    return {{"content", json::array({textContent(message)})}, {"isError", true}};
}

}  // namespace kestrim::tool::mcp
