#include "tool/mcp/desktop_tools.h"

#include <set>

#include "tool/mcp/clipboard_tools.h"
#include "tool/mcp/keyboard_tools.h"
#include "tool/mcp/pointer_tools.h"
#include "tool/mcp/screen_tools.h"
#include "tool/mcp/tool_errors.h"
#include "tool/mcp/tool_results.h"
#include "tool/session.h"
#include "tool/tool_error.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

// A call waits this long for an agent still starting (which gives up after 10 s).
constexpr auto kStartWait = seconds(15);

SessionNeeds needsOf(const std::string& tool) {
    static const std::set<std::string> screen = {"screenshot", "zoom", "cursor_position", "wait"};
    static const std::set<std::string> none = {"clipboard_get", "clipboard_set"};
    return {.screenRecording = screen.contains(tool), .input = !screen.contains(tool) && !none.contains(tool)};
}

// Room for the model's longest text beside a person's input through the view.
constexpr size_t kAgentQueueBytes = 64u << 20;

std::unique_ptr<client::AgentClient> startFor(const std::string& agentPath) {
    try {
        client::AgentOptions options;
        options.agentPath = agentPath;
        options.detachStandardError = true;
        options.queueBytes = kAgentQueueBytes;
        return startAgent(std::move(options), {});
    } catch (const ToolError& e) {
        throw ToolFailure(e.what());
    }
}

}  // namespace

DesktopTools::DesktopTools(DesktopOptions options)
    : options_(std::move(options)),
      link_([path = options_.agentPath] { return startFor(path); }, options_.limits, options_.agentStarted) {}

DesktopTools::~DesktopTools() { releaseHeld(); }

std::shared_ptr<LiveAgent> DesktopTools::agentFor(const std::string& tool, CancelToken& cancel) {
    auto agent = link_.acquire(Clock::now() + kStartWait, cancel);
    try {
        requireNeeds(agent->announcement(), needsOf(tool));
    } catch (const ToolError& e) {
        throw ToolFailure(e.what());
    }
    const bool sameAgent = !modelAgent_.owner_before(agent) && !agent.owner_before(modelAgent_);
    if (!sameAgent) {
        // A new agent holds nothing, and may be on a display of another size.
        modelAgent_ = agent;
        model_ = ModelInput{};
        space_.emplace(agent->display(), screenshotSizeFor(agent->display(), options_.limits));
    }
    return agent;
}

json DesktopTools::call(const std::string& tool, const json& arguments, CancelToken& cancel) {
    try {
        auto agent = agentFor(tool, cancel);
        CallContext context{*agent, *space_, options_, cancel, model_};
        return run(tool, arguments, context);
    } catch (const ToolFailure& e) {
        return failureResult(e.what());
    } catch (const client::AgentError& e) {
        return failureResult(std::string("the agent stopped (") + e.what() + "); the next call starts a new one");
    }
}

json DesktopTools::run(const std::string& tool, const json& arguments, CallContext& context) {
    if (tool == "screenshot") return screenshotTool(context);
    if (tool == "zoom") return zoomTool(context, arguments);
    if (tool == "cursor_position") return cursorPositionTool(context);
    if (tool == "wait") return waitTool(context, arguments);
    if (tool == "click") return clickTool(context, arguments);
    if (tool == "move") return moveTool(context, arguments);
    if (tool == "drag") return dragTool(context, arguments);
    if (tool == "scroll") return scrollTool(context, arguments);
    if (tool == "mouse_down") return mouseDownTool(context, arguments);
    if (tool == "mouse_up") return mouseUpTool(context, arguments);
    if (tool == "type") return typeTool(context, arguments);
    if (tool == "key") return keyTool(context, arguments);
    if (tool == "key_down") return keyDownTool(context, arguments);
    if (tool == "key_up") return keyUpTool(context, arguments);
    if (tool == "release_all") {
        releaseHeld();
        return actionResult(context, "released every button and key the tools held");
    }
    if (tool == "clipboard_get") return clipboardGetTool(context);
    if (tool == "clipboard_set") return clipboardSetTool(context, arguments);
    throw InvalidArguments("unknown tool " + tool);
}

// What a queue refuses is the agent's to release as it ends.
void DesktopTools::releaseHeld() {
    auto agent = modelAgent_.lock();
    if (!agent) return;
    for (auto chord = model_.chords.rbegin(); chord != model_.chords.rend(); ++chord)
        agent->model().submit(client::CommandLine::releaseKeys(*chord));
    agent->model().releaseHeld();
    model_.chords.clear();
}

}  // namespace kestrim::tool::mcp
