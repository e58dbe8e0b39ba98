#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "client/agent_client.h"
#include "tool/mcp/screen_space.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

struct DesktopOptions {
    std::string agentPath;
    ImageLimits limits;
    bool screenshotAfterActions = false;  // action tools add a screenshot once the screen settles
};

// The tools on one agent, kept for the server's life. The agent starts with
// the server and again on the next call after it ended or could not start.
//
// Threads: one call at a time.
class DesktopTools {
public:
    explicit DesktopTools(DesktopOptions options);
    ~DesktopTools();

    // Starts the agent ahead of the first call; a failure waits for that call.
    void warmUp();
    // Runs a tool whose arguments passed its schema; returns the tools/call
    // result. Throws InvalidArguments; a failure to do the work is a result
    // marked isError.
    json call(const std::string& tool, const json& arguments);

private:
    struct Needs {
        bool screen = false;
        bool input = false;
    };

    client::AgentClient& agent(Needs needs);
    json run(const std::string& tool, const json& arguments);
    json afterAction(std::string done);

    json screenshot();
    json zoom(const json& arguments);
    json click(const json& arguments);
    json move(const json& arguments);
    json drag(const json& arguments);
    json scroll(const json& arguments);
    json type(const json& arguments);
    json key(const json& arguments);
    json cursorPosition();
    json clipboardGet();
    json clipboardSet(const json& arguments);
    json wait(const json& arguments);

    void moveTo(int x, int y);
    json imageResult(const client::VideoFrame& frame, const std::string& note);

    DesktopOptions options_;
    std::unique_ptr<client::AgentClient> agent_;
    std::optional<ScreenSpace> space_;  // of the last screenshot, or of the display until the first
    // Where the last move put the pointer, in the space's pixels: frames
    // report the pointer a pixel or so coarser than a move places it.
    std::optional<std::pair<int, int>> movedTo_;
};

}  // namespace kestrim::tool::mcp
