#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/command_line.h"
#include "tool/mcp/cancel_token.h"
#include "tool/mcp/live_agent.h"
#include "tool/mcp/screen_space.h"

namespace kestrim::tool::mcp {

struct DesktopOptions {
    std::string agentPath;
    ImageLimits limits;
    bool screenshotAfterActions = false;  // action tools add a screenshot once the screen settles
    // Told of each agent that starts (a person's view follows it), on the thread that started it.
    std::function<void(const std::shared_ptr<LiveAgent>&)> agentStarted = nullptr;
};

// What the model's calls have left on one agent: what they hold down, and
// where the last move put the pointer (frames report it a pixel or so
// coarser than a move places it).
struct ModelInput {
    std::set<client::Button> buttons;
    std::vector<std::string> chords;  // held by key_down, in the agent's names, first pressed first
    std::optional<std::pair<int, int>> movedTo;
};

// What a tool works with during one call.
struct CallContext {
    LiveAgent& agent;
    const ScreenSpace& space;
    const DesktopOptions& options;
    CancelToken& cancel;
    ModelInput& model;

    // Queues a command of the model's; throws ToolFailure when the agent is
    // stuck or behind, client::AgentError when it has gone.
    void send(const client::CommandLine& command);
    // Types text of any length, and returns once the agent has taken it
    // all. A cancelled call stops typing between pieces; an agent that
    // takes nothing for a while counts as stuck.
    void type(std::string_view text);
};

}  // namespace kestrim::tool::mcp
