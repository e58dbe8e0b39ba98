#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "tool/mcp/cancel_token.h"
#include "tool/mcp/desktop_tools.h"
#include "tool/mcp/json_rpc.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// How a call ended: its tools/call result, arguments that do not fit the
// moment (each revision answers those its own way), or nothing to say
// (cancelled, or the server is ending).
struct ArgumentsRefused {
    std::string message;
};
using CallOutcome = std::variant<json, ArgumentsRefused, std::monostate>;

// Which client's which request a call answers.
struct CallKey {
    uint64_t session = 0;
    RequestId id;
    bool operator==(const CallKey&) const = default;
};

// Runs tool calls one at a time, in the order they came, on a thread of
// its own, so the thread that serves the clients never waits on the agent:
// it answers a ping or a tools/list while a call runs. A call may be
// cancelled while it waits its turn or while it runs; it then gets no
// answer, and what the model's calls hold is released.
//
// Threads: `submit` and `cancel` from any thread; `done` is called on the
// runner's thread (or the caller's, for a call that never ran), never with
// the runner's lock held. Lock order: the runner's lock, then a call's
// cancel token's.
class ToolRunner {
public:
    using Done = std::function<void(CallOutcome)>;
    // Calls waiting behind the running one, at most.
    static constexpr size_t kMaxWaiting = 16;

    explicit ToolRunner(DesktopTools& tools);
    // Lets the calls already submitted run to their end, then stops.
    ~ToolRunner();
    ToolRunner(const ToolRunner&) = delete;
    ToolRunner& operator=(const ToolRunner&) = delete;

    // False when too many calls wait (the caller refuses this one).
    bool submit(CallKey key, std::string tool, json arguments, Done done);
    void cancel(const CallKey& key);
    // Cancels every call of one client (its session ended).
    void cancelSession(uint64_t session);

private:
    struct Call {
        CallKey key;
        std::string tool;
        json arguments;
        Done done;
        std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();
    };

    void run();
    CallOutcome runOne(Call& call);

    DesktopTools& tools_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Call> waiting_;
    std::optional<std::pair<CallKey, std::shared_ptr<CancelToken>>> running_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kestrim::tool::mcp
