#pragma once

#include <stdexcept>
#include <string>

namespace kestrim::tool {

// Exit codes scripts can test.
enum ExitCode : int {
    kOk = 0,
    kFailed = 1,           // the agent could not do what was asked
    kUsage = 2,            // the command line is wrong
    kAgentMissing = 3,     // the agent could not be started
    kNoDisplay = 4,        // the agent found no display
    kPermissionMissing = 5 // screen recording or input is not permitted
};

// A failure with the exit code it ends the tool with and a message that
// says what to do.
class ToolError : public std::runtime_error {
public:
    ToolError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

}  // namespace kestrim::tool
