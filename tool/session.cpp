#include "tool/session.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "tool/tool_error.h"

namespace kestrim::tool {

std::string defaultAgentPath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / "kestrim-agent";
        if (access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return "kestrim-agent";
}

std::unique_ptr<client::AgentClient> startAgent(const std::string& agentPath, SessionNeeds needs) {
    client::AgentOptions options;
    options.agentPath = agentPath;
    options.detachStandardError = needs.detachStandardError;
    return startAgent(std::move(options), needs);
}

std::unique_ptr<client::AgentClient> startAgent(client::AgentOptions options, SessionNeeds needs) {
    std::unique_ptr<client::AgentClient> agent;
    try {
        agent = std::make_unique<client::AgentClient>(options);
    } catch (const client::AgentError& e) {
        throw ToolError(kAgentMissing, std::string(e.what()) + "; or pass --agent PATH");
    }
    requireNeeds(agent->announcement(), needs);
    return agent;
}

void requireNeeds(const client::Announcement& a, SessionNeeds needs) {
    if (a.displayWidth == 0 || a.displayHeight == 0) {
        throw ToolError(kNoDisplay,
                        "the agent found no display: run kestrim inside a desktop session, or point DISPLAY at "
                        "an X server (for a virtual one: Xvfb :1 & then DISPLAY=:1 kestrim ...)");
    }
    if (needs.screenRecording && !a.screenRecording) {
        throw ToolError(kPermissionMissing,
                        "screen recording is not permitted: on macOS allow Screen Recording for the application "
                        "that runs kestrim (System Settings, Privacy & Security); on X11 the screen could not be read");
    }
    if (needs.input && !a.accessibility) {
        throw ToolError(kPermissionMissing,
                        "posting input is not permitted: on macOS allow Accessibility for the application that "
                        "runs kestrim (System Settings, Privacy & Security); on X11 the server lacks the XTEST "
                        "extension");
    }
}

}  // namespace kestrim::tool
