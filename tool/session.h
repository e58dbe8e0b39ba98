#pragma once

#include <memory>
#include <string>

#include "client/agent_client.h"

namespace kestrim::tool {

struct SessionNeeds {
    bool screenRecording = false;  // the command reads the screen
    bool input = false;            // the command posts input
    bool detachStandardError = false;  // the agent may outlive the tool's caller
};

// The agent beside this executable when there is one, else the one on PATH.
std::string defaultAgentPath();

// Starts the agent and checks what it announced against what the command
// needs; throws ToolError with a message that says what to do.
std::unique_ptr<client::AgentClient> startAgent(const std::string& agentPath, SessionNeeds needs);
// The same with every option of the client's (its detachStandardError wins over the needs').
std::unique_ptr<client::AgentClient> startAgent(client::AgentOptions options, SessionNeeds needs);

// Checks what a running agent announced against what a command needs; throws
// ToolError as startAgent does.
void requireNeeds(const client::Announcement& announcement, SessionNeeds needs);

}  // namespace kestrim::tool
