#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "tool/mcp/agent_link.h"
#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// The tools on one agent at a time, kept for the server's life. The agent
// starts with the server, beside it, and again for the next call after it
// was lost or could not start.
//
// Threads: `call` and `releaseHeld` from one thread at a time (the
// runner's); a call waits on the agent, never the thread that serves the
// clients.
class DesktopTools {
public:
    explicit DesktopTools(DesktopOptions options);
    ~DesktopTools();

    // Runs a tool whose arguments passed its schema and returns its
    // tools/call result; a failure to do the work is a result marked
    // isError. Throws InvalidArguments for arguments that do not fit the
    // moment, Cancelled when `cancel` is.
    json call(const std::string& tool, const json& arguments, CancelToken& cancel);
    // Releases whatever the model's calls hold (after a cancelled call, and
    // at the server's end).
    void releaseHeld();

private:
    json run(const std::string& tool, const json& arguments, CallContext& context);
    // The agent for a call, after checking it can do what the tool needs.
    std::shared_ptr<LiveAgent> agentFor(const std::string& tool, CancelToken& cancel);

    DesktopOptions options_;
    AgentLink link_;
    std::weak_ptr<LiveAgent> modelAgent_;  // the agent `model_` and `space_` belong to
    std::optional<ScreenSpace> space_;
    ModelInput model_;
};

}  // namespace kestrim::tool::mcp
