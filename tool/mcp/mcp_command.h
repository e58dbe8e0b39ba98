#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

// kestrim mcp: a Model Context Protocol server on standard input and output.
int mcpCommand(const std::vector<std::string>& words, const std::string& agentPath);

}  // namespace kestrim::tool
