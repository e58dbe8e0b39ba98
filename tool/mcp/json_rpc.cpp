#include "tool/mcp/json_rpc.h"

#include "tool/mcp/bounded_json.h"

namespace kestrim::tool::mcp {
namespace {

bool validId(const json& id) { return id.is_string() || id.is_number(); }

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

ErrorReply invalid(const std::optional<RequestId>& id, const std::string& why) {
    return ErrorReply{errorMessage(id, kInvalidRequest, "invalid request: " + why)};
}

Message readMessage(json& message, const std::optional<std::string>& numberIdText) {
    if (!message.is_object()) return invalid(std::nullopt, "a message must be a JSON object");

    const auto idField = message.find("id");
    const bool hasId = idField != message.end();
    if (hasId && !validId(*idField)) return invalid(std::nullopt, "id must be a string or a number");
    std::optional<RequestId> id;
    if (hasId) id = RequestId{*idField, numberIdText.value_or(dump(*idField))};
    if (message.value("jsonrpc", json()) != "2.0") return invalid(id, "jsonrpc must be \"2.0\"");

    const auto method = message.find("method");
    if (method == message.end()) {
        if (hasId && (message.contains("result") || message.contains("error"))) return Unanswered{};
        return invalid(id, "method is missing");
    }
    if (!method->is_string()) return invalid(id, "method must be a string");

    Request request;
    request.id = std::move(id);
    request.method = method->get<std::string>();
    request.params = json::object();
    if (const auto params = message.find("params"); params != message.end()) {
        if (!params->is_object()) {
            if (!params->is_array()) return invalid(request.id, "params must be an object");
            return ErrorReply{errorMessage(request.id, kInvalidParams, "params must be an object, not an array")};
        }
        request.params = std::move(*params);
    }
    return request;
}

}  // namespace

Incoming readIncoming(std::string_view text) {
    BoundedJson read = readBoundedJson(text);
    if (read.outcome == BoundedJson::Outcome::TooDeep) {
        return {{ErrorReply{errorMessage(std::nullopt, kInvalidRequest,
                                         "invalid request: JSON nested deeper than " +
                                             std::to_string(kMaxJsonDepth) + " levels")}}};
    }
    if (read.outcome == BoundedJson::Outcome::NotJson)
        return {{ErrorReply{errorMessage(std::nullopt, kParseError, "parse error: not JSON")}}};
    const auto idText = [&](size_t index) {
        return index < read.numberIdTexts.size() ? read.numberIdTexts[index] : std::nullopt;
    };
    if (!read.value.is_array()) return {{readMessage(read.value, idText(0))}};
    if (read.value.empty()) return {{invalid(std::nullopt, "an empty batch")}};
    Incoming batch{{}, true};
    for (size_t i = 0; i < read.value.size(); ++i) batch.messages.push_back(readMessage(read.value[i], idText(i)));
    return batch;
}

std::string resultMessage(const RequestId& id, const json& result) {
    return R"({"jsonrpc":"2.0","id":)" + id.text + R"(,"result":)" + dump(result) + "}";
}

std::string errorMessage(const std::optional<RequestId>& id, int code, std::string_view message) {
    const json error{{"code", code}, {"message", message}};
    return R"({"jsonrpc":"2.0","id":)" + (id ? id->text : "null") + R"(,"error":)" + dump(error) + "}";
}

std::string batchMessage(const std::vector<std::string>& answers) {
    std::string out = "[";
    for (const auto& answer : answers) out += (out.size() > 1 ? "," : "") + answer;
    return out + "]";
}

std::string notificationMessage(std::string_view method, const json& params) {
    return dump(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

}  // namespace kestrim::tool::mcp
