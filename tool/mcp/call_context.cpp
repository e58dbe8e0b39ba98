#include "tool/mcp/call_context.h"

#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

// How often a typing call looks whether it was cancelled.
constexpr auto kTypingSlice = milliseconds(100);
// An agent that takes no typing for this long is stuck in a command.
constexpr auto kStalledAfter = seconds(10);

const char* const kStuck = "the agent has taken no command for 10 seconds: it is stuck; the next call starts a new one";

void throwFor(client::SendStatus status) {
    switch (status) {
    case client::SendStatus::Queued: return;
    case client::SendStatus::Stalled: throw ToolFailure(kStuck);
    case client::SendStatus::OriginFull:
    case client::SendStatus::QueueFull:
        throw ToolFailure("the agent is too far behind to take more commands; wait and call again");
    default: throw client::AgentError("the agent no longer reads its input");
    }
}

}  // namespace

void CallContext::send(const client::CommandLine& command) { throwFor(agent.model().submit(command)); }

void CallContext::type(std::string_view text) {
    client::InputOrigin& model = agent.model();
    throwFor(model.type(text));
    size_t waiting = model.waitingBytes();
    TimePoint progressed = Clock::now();
    while (!model.waitUntilTaken(kTypingSlice)) {
        if (cancel.cancelled()) {
            model.stopTyping();
            throw Cancelled();
        }
        if (auto lost = agent.screen().lost()) throw ToolFailure(*lost);
        const size_t now = model.waitingBytes();
        if (now < waiting) {
            waiting = now;
            progressed = Clock::now();
        } else if (Clock::now() - progressed > kStalledAfter) {
            model.stopTyping();
            agent.abandon(kStuck);
            throw ToolFailure(kStuck);
        }
    }
}

}  // namespace kestrim::tool::mcp
