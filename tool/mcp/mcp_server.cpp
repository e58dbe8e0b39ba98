#include "tool/mcp/mcp_server.h"

#include "tool/mcp/tool_catalog.h"
#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

constexpr const char* kInstructions =
    "Tools to see and drive this computer's desktop. Start with screenshot: every x, y the tools take or give "
    "is a pixel of the last screenshot. After an action, call wait rather than sleeping, then screenshot. Use "
    "zoom to read small text.";

// A request that earns an error response rather than a result.
struct RequestError {
    int code;
    std::string message;
};

json toolList() {
    json tools = json::array();
    for (const auto& tool : toolCatalog()) {
        tools.push_back({{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.inputSchema}});
    }
    return {{"tools", std::move(tools)}};
}

}  // namespace

std::string negotiateRevision(const std::string& requested) {
    for (const char* revision : kProtocolRevisions)
        if (requested == revision) return requested;
    return kProtocolRevisions[0];
}

std::optional<json> McpServer::handle(std::string_view line) {
    auto message = readMessage(line);
    if (auto* error = std::get_if<ErrorReply>(&message)) return error->message;
    auto* request = std::get_if<Request>(&message);
    // Notifications (initialized, cancelled, ...) need nothing from a server
    // that runs one request at a time.
    if (!request || request->notification) return std::nullopt;
    try {
        return resultMessage(request->id, dispatch(*request));
    } catch (const RequestError& e) {
        return errorMessage(request->id, e.code, e.message);
    } catch (const InvalidArguments& e) {
        return errorMessage(request->id, kInvalidParams, e.what());
    }
}

json McpServer::dispatch(const Request& request) {
    if (request.method == "initialize") return initialize(request);
    if (request.method == "ping") return json::object();
    if (request.method == "tools/list") return toolList();
    if (request.method == "tools/call") return callTool(request);
    throw RequestError{kMethodNotFound, "method not found: " + request.method};
}

json McpServer::initialize(const Request& request) {
    const auto revision = request.params.find("protocolVersion");
    if (revision == request.params.end() || !revision->is_string())
        throw RequestError{kInvalidParams, "initialize needs protocolVersion, a string"};
    return {{"protocolVersion", negotiateRevision(revision->get<std::string>())},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "kestrim"}, {"version", "1.0.0"}}},
            {"instructions", kInstructions}};
}

json McpServer::callTool(const Request& request) {
    const auto name = request.params.find("name");
    if (name == request.params.end() || !name->is_string())
        throw RequestError{kInvalidParams, "tools/call needs name, a string"};
    const ToolDefinition* tool = findTool(name->get<std::string>());
    if (!tool) throw RequestError{kInvalidParams, "unknown tool: " + name->get<std::string>()};
    const json arguments = request.params.value("arguments", json::object());
    if (auto problem = argumentProblem(*tool, arguments))
        throw RequestError{kInvalidParams, "invalid arguments for " + tool->name + ": " + *problem};
    return tools_.call(tool->name, arguments);
}

}  // namespace kestrim::tool::mcp
