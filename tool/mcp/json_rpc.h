#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrim::tool::mcp {

using nlohmann::json;

// JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// A request's id: its value, to match a cancellation against, and its text
// exactly as the client wrote it, to answer with.
struct RequestId {
    json value;
    std::string text;
    bool operator==(const RequestId& other) const { return value == other.value; }
};

struct Request {
    std::optional<RequestId> id;  // none for a notification
    std::string method;
    json params;                  // an object (empty when the message had none)
    bool isNotification() const { return !id; }
};

// A message that gets no answer: a response from the client, which this
// server never asks for.
struct Unanswered {};

struct ErrorReply {
    std::string message;  // the whole error response, ready to send
};

using Message = std::variant<Request, Unanswered, ErrorReply>;

// What one line of stdio (or one HTTP body) carried: a message, or a batch
// of them (an array, each element read as a message on its own).
struct Incoming {
    std::vector<Message> messages;
    bool batch = false;
};

// Reads a transport message: requests, notifications, or the error response
// each part earns (not JSON, nested too deep, not a JSON-RPC request, params
// that are not an object). An empty batch is one invalid request.
Incoming readIncoming(std::string_view text);

// Responses, serialized: one line of JSON, invalid UTF-8 replaced rather
// than refused. An error to a message whose id could not be read has id null.
std::string resultMessage(const RequestId& id, const json& result);
std::string errorMessage(const std::optional<RequestId>& id, int code, std::string_view message);
// The answers of a batch, as one array.
std::string batchMessage(const std::vector<std::string>& answers);
// A notification from the server.
std::string notificationMessage(std::string_view method, const json& params);

}  // namespace kestrim::tool::mcp
