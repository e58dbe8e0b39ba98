#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tool/mcp/desktop_tools.h"
#include "tool/mcp/json_rpc.h"

namespace kestrim::tool::mcp {

// Protocol revisions this server speaks, newest first.
inline constexpr const char* kProtocolRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The Model Context Protocol over one line of input at a time: initialize,
// ping, tools/list and tools/call; every notification is taken silently.
// Nothing reaches the tools that has not passed its schema.
class McpServer {
public:
    explicit McpServer(DesktopTools& tools) : tools_(tools) {}

    // The answer to one line, if it gets one.
    std::optional<json> handle(std::string_view line);

private:
    json dispatch(const Request& request);
    json initialize(const Request& request);
    json callTool(const Request& request);

    DesktopTools& tools_;
};

// The revision to answer a client that asked for `requested`: the same when
// this server speaks it, else the newest this server speaks.
std::string negotiateRevision(const std::string& requested);

}  // namespace kestrim::tool::mcp
