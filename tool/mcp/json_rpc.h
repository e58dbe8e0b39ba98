#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace kestrim::tool::mcp {

using nlohmann::json;

// JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

struct Request {
    json id;            // null for a notification
    bool notification = false;
    std::string method;
    json params;        // an object (empty when the message had none)
};

// A message that gets no answer: a response from the client, which this
// server never asks for.
struct Unanswered {};

struct ErrorReply {
    json message;  // the whole error response, ready to send
};

// Reads one line of the transport: a request, a notification, or the error
// response the line earns (not JSON, not a JSON-RPC request, params that are
// not an object).
std::variant<Request, Unanswered, ErrorReply> readMessage(std::string_view line);

json resultMessage(const json& id, json result);
json errorMessage(const json& id, int code, const std::string& message);

// The message as one line, invalid UTF-8 replaced rather than refused.
std::string serialize(const json& message);

}  // namespace kestrim::tool::mcp
