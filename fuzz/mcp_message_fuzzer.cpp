// kestrim mcp's reading of a client's message on arbitrary text: it never
// crashes, however deep or malformed; every error it answers with is JSON;
// every id it answers with reads back as the id sent; and a tool call's
// arguments are checked against the tool's schema without fault.
#include <nlohmann/json.hpp>

#include <string_view>

#include "tool/mcp/argument_check.h"
#include "tool/mcp/json_rpc.h"
#include "tool/mcp/tool_catalog.h"

using namespace kestrim::tool::mcp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Incoming incoming = readIncoming(text);
    for (const Message& message : incoming.messages) {
        if (const auto* error = std::get_if<ErrorReply>(&message)) {
            if (json::parse(error->message, nullptr, false).is_discarded()) __builtin_trap();
            continue;
        }
        const auto* request = std::get_if<Request>(&message);
        if (!request) continue;
        if (request->id) {
            const json answered = json::parse(resultMessage(*request->id, json::object()), nullptr, false);
            if (answered.is_discarded() || answered["id"] != request->id->value) __builtin_trap();
        }
        const auto name = request->params.find("name");
        if (request->method != "tools/call" || name == request->params.end() || !name->is_string()) continue;
        if (const ToolDefinition* tool = findTool(name->get<std::string>(), false))
            (void)argumentProblem(*tool, request->params.value("arguments", json::object()));
    }
    return 0;
}
