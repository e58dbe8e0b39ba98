#include "tool/mcp/mcp_session.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "tool/mcp/argument_check.h"
#include "tool/mcp/tool_catalog.h"
#include "tool/mcp/tool_results.h"

namespace kestrim::tool::mcp {
namespace {

constexpr const char* kInstructions =
    "Tools to see and drive this computer's desktop. Start with screenshot: every x, y the tools take or give "
    "is a pixel of the screenshot. After an action, call wait rather than sleeping, then screenshot. Use "
    "zoom to read small text.";

// The revisions that brought what the answers depend on.
constexpr const char* kBatchRevision = "2025-03-26";      // the only one with JSON-RPC batches
constexpr const char* kStructuredRevision = "2025-06-18";  // output schemas and structured results
constexpr const char* kToolErrorRevision = "2025-11-25";  // argument errors as tool results

// A request that earns an error response rather than a result.
struct RequestError {
    int code;
    std::string message;
};

// The answers of a batch's messages, sent together once the last is in.
class BatchAnswers {
public:
    BatchAnswers(size_t count, McpSession::Reply reply) : answers_(count), left_(count), reply_(std::move(reply)) {}

    void put(size_t index, std::optional<std::string> answer) {
        std::vector<std::string> all;
        {
            std::lock_guard guard(lock_);
            answers_[index] = std::move(answer);
            if (--left_ > 0) return;
            for (auto& a : answers_)
                if (a) all.push_back(std::move(*a));
        }
        reply_(all.empty() ? std::nullopt : std::optional(batchMessage(all)));
    }

private:
    std::mutex lock_;
    std::vector<std::optional<std::string>> answers_;
    size_t left_;
    McpSession::Reply reply_;
};

// The answer to a tools/call, as the revision negotiated at the call wants it.
std::optional<std::string> callAnswer(const RequestId& id, const std::string& revision, CallOutcome outcome) {
    if (auto* result = std::get_if<json>(&outcome)) {
        if (revision < kStructuredRevision) result->erase("structuredContent");
        return resultMessage(id, *result);
    }
    if (auto* refused = std::get_if<ArgumentsRefused>(&outcome)) {
        if (revision >= kToolErrorRevision) return resultMessage(id, failureResult(refused->message));
        return errorMessage(id, kInvalidParams, refused->message);
    }
    return std::nullopt;
}

}  // namespace

std::string negotiateRevision(const std::string& requested) {
    for (const char* revision : kProtocolRevisions)
        if (requested == revision) return requested;
    return kProtocolRevisions[0];
}

std::string McpSession::revision() const {
    std::lock_guard guard(lock_);
    return revision_.value_or(kProtocolRevisions[0]);
}

McpSession::Held McpSession::receive(std::string_view text, Reply reply) {
    Incoming incoming = readIncoming(text);
    const bool requests = std::any_of(incoming.messages.begin(), incoming.messages.end(), [](const Message& m) {
        const auto* request = std::get_if<Request>(&m);
        return (request && !request->isNotification()) || std::holds_alternative<ErrorReply>(m);
    });
    const bool readable = incoming.batch || !std::holds_alternative<ErrorReply>(incoming.messages.front());
    if (!incoming.batch) {
        handle(std::move(incoming.messages.front()), reply);
    } else if (revision() != kBatchRevision) {
        reply(errorMessage(std::nullopt, kInvalidRequest,
                           "invalid request: batches are not part of protocol revision " + revision() +
                               "; send one message at a time"));
        return Held::Unreadable;
    } else {
        auto answers = std::make_shared<BatchAnswers>(incoming.messages.size(), std::move(reply));
        for (size_t i = 0; i < incoming.messages.size(); ++i)
            handle(std::move(incoming.messages[i]),
                   [answers, i](std::optional<std::string> a) { answers->put(i, std::move(a)); });
    }
    if (!readable) return Held::Unreadable;
    return requests ? Held::Requests : Held::NoRequests;
}

void McpSession::handle(Message message, const Reply& reply) {
    if (auto* error = std::get_if<ErrorReply>(&message)) return reply(std::move(error->message));
    auto* request = std::get_if<Request>(&message);
    if (!request) return reply(std::nullopt);
    if (request->isNotification()) {
        // Of the notifications (initialized, progress, ...) only a cancellation asks for anything.
        if (request->method == "notifications/cancelled") {
            const auto id = request->params.find("requestId");
            if (id != request->params.end()) runner_.cancel({key_, {*id, ""}});
        }
        return reply(std::nullopt);
    }
    if (request->method == "tools/call") return callTool(*request, reply);
    try {
        reply(resultMessage(*request->id, answer(*request)));
    } catch (const RequestError& e) {
        reply(errorMessage(request->id, e.code, e.message));
    }
}

json McpSession::answer(const Request& request) {
    if (request.method == "initialize") return initialize(request);
    if (request.method == "ping") return json::object();
    if (request.method == "tools/list") return listTools(request);
    throw RequestError{kMethodNotFound, "method not found: " + request.method};
}

json McpSession::initialize(const Request& request) {
    const auto requested = request.params.find("protocolVersion");
    if (requested == request.params.end() || !requested->is_string())
        throw RequestError{kInvalidParams, "initialize needs protocolVersion, a string"};
    const std::string revision = negotiateRevision(requested->get<std::string>());
    {
        std::lock_guard guard(lock_);
        revision_ = revision;
    }
    return {{"protocolVersion", revision},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "kestrim"}, {"title", "kestrim desktop"}, {"version", "1.0.0"}}},
            {"instructions", kInstructions}};
}

json McpSession::listTools(const Request& request) const {
    // Every tool comes on the first page: no cursor of ours exists to give back.
    if (request.params.contains("cursor"))
        throw RequestError{kInvalidParams, "invalid cursor: every tool is on the first page, which has none"};
    const bool structured = revision() >= kStructuredRevision;
    json tools = json::array();
    for (const auto* tool : toolCatalog(options_.readOnly)) tools.push_back(describeTool(*tool, structured));
    return {{"tools", std::move(tools)}};
}

void McpSession::callTool(const Request& request, const Reply& reply) {
    const RequestId& id = *request.id;
    const auto name = request.params.find("name");
    if (name == request.params.end() || !name->is_string())
        return reply(errorMessage(id, kInvalidParams, "tools/call needs name, a string"));
    const ToolDefinition* tool = findTool(name->get<std::string>(), options_.readOnly);
    if (!tool) {
        const std::string why = options_.readOnly && findTool(name->get<std::string>(), false)
                                    ? " (the server is read-only: only tools that change nothing are offered)"
                                    : "";
        return reply(errorMessage(id, kInvalidParams, "unknown tool: " + name->get<std::string>() + why));
    }
    const std::string revision = this->revision();
    json arguments = request.params.value("arguments", json::object());
    if (auto problem = argumentProblem(*tool, arguments))
        return reply(callAnswer(id, revision, ArgumentsRefused{"invalid arguments for " + tool->name + ": " + *problem}));
    const bool queued = runner_.submit({key_, id}, tool->name, std::move(arguments),
                                       [id, revision, reply](CallOutcome outcome) {
                                           reply(callAnswer(id, revision, std::move(outcome)));
                                       });
    if (!queued) {
        reply(resultMessage(id, failureResult("the server is busy: " + std::to_string(ToolRunner::kMaxWaiting) +
                                              " calls already wait for the one running; call again once they are "
                                              "answered")));
    }
}

}  // namespace kestrim::tool::mcp
