#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

// kestrim mcp: a Model Context Protocol server on standard input and output,
// or on HTTP, with the browser view of the same desktop beside it.
int mcpCommand(const std::vector<std::string>& words, const std::string& agentPath);
extern const char* const kMcpHelp;

}  // namespace kestrim::tool
