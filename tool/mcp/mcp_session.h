#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tool/mcp/json_rpc.h"
#include "tool/mcp/tool_runner.h"

namespace kestrim::tool::mcp {

// Protocol revisions this server speaks, newest first.
inline constexpr const char* kProtocolRevisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The revision to answer a client that asked for `requested`: the same when
// this server speaks it, else the newest this server speaks.
std::string negotiateRevision(const std::string& requested);

struct SessionOptions {
    bool readOnly = false;  // only the tools that change nothing
};

// The Model Context Protocol for one client: initialize (which fixes the
// revision the rest follows), ping, tools/list, tools/call, and the
// cancellation of a call. Tool calls go to the runner; everything else is
// answered at once. Nothing reaches the tools that has not passed its
// schema.
//
// Threads: `receive` from one thread at a time; answers may come later from
// the runner's. Lifetime: answers hold no reference to the session, which
// may end before them; `end` cancels its calls.
class McpSession {
public:
    // The answer to a message, or nothing when it earns none; called once.
    using Reply = std::function<void(std::optional<std::string>)>;

    McpSession(ToolRunner& runner, uint64_t key, SessionOptions options)
        : runner_(runner), key_(key), options_(options) {}

    // What a transport message held, for a transport whose answers differ.
    enum class Held {
        Requests,    // an answer follows
        NoRequests,  // notifications and responses only: the reply is nothing
        Unreadable,  // not JSON, or not one message or batch: the reply is the error
    };
    // Handles one transport message (a line of stdio, an HTTP body).
    Held receive(std::string_view text, Reply reply);
    // The client has gone: its calls get no answer.
    void end() { runner_.cancelSession(key_); }

    std::string revision() const;

private:
    void handle(Message message, const Reply& reply);
    json answer(const Request& request);
    json initialize(const Request& request);
    json listTools(const Request& request) const;
    void callTool(const Request& request, const Reply& reply);

    ToolRunner& runner_;
    uint64_t key_;
    SessionOptions options_;
    mutable std::mutex lock_;  // guards revision_: answers read it on the runner's thread
    std::optional<std::string> revision_;
};

}  // namespace kestrim::tool::mcp
