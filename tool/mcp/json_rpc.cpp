#include "tool/mcp/json_rpc.h"

namespace kestrim::tool::mcp {
namespace {

bool validId(const json& id) { return id.is_string() || id.is_number(); }

ErrorReply invalid(const json& id, const std::string& why) {
    return ErrorReply{errorMessage(id, kInvalidRequest, "invalid request: " + why)};
}

}  // namespace

std::variant<Request, Unanswered, ErrorReply> readMessage(std::string_view line) {
    json message = json::parse(line, nullptr, false);
    if (message.is_discarded()) return ErrorReply{errorMessage(nullptr, kParseError, "parse error: not JSON")};
    if (message.is_array()) return invalid(nullptr, "batches are not supported; send one message a line");
    if (!message.is_object()) return invalid(nullptr, "a message must be a JSON object");

    const auto idField = message.find("id");
    const bool hasId = idField != message.end();
    const json id = hasId && validId(*idField) ? *idField : json(nullptr);
    if (hasId && !validId(*idField)) return invalid(nullptr, "id must be a string or a number");
    if (message.value("jsonrpc", json()) != "2.0") return invalid(id, "jsonrpc must be \"2.0\"");

    const auto method = message.find("method");
    if (method == message.end()) {
        if (hasId && (message.contains("result") || message.contains("error"))) return Unanswered{};
        return invalid(id, "method is missing");
    }
    if (!method->is_string()) return invalid(id, "method must be a string");

    Request request;
    request.id = id;
    request.notification = !hasId;
    request.method = method->get<std::string>();
    request.params = json::object();
    if (const auto params = message.find("params"); params != message.end()) {
        if (!params->is_object()) {
            if (!params->is_array()) return invalid(id, "params must be an object");
            return ErrorReply{errorMessage(id, kInvalidParams, "params must be an object, not an array")};
        }
        request.params = std::move(*params);
    }
    return request;
}

json resultMessage(const json& id, json result) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json errorMessage(const json& id, int code, const std::string& message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

std::string serialize(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace kestrim::tool::mcp
