#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrim::client {

// The agent could not be started, did not speak the protocol, or no longer
// reads its input.
class AgentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The agent is alive but has read nothing for the stall timeout while the
// client's queue was full: it is stuck in a command. A caller may end it
// (destroying the client does) and start another.
class AgentStalled : public AgentError {
public:
    using AgentError::AgentError;
};

struct AgentOptions {
    std::string agentPath = "kestrim-agent";
    std::vector<std::string> extraEnvironment;  // NAME=value entries for the child
    std::chrono::milliseconds startupTimeout{10000};
    // The agent's standard error goes to /dev/null rather than the parent's,
    // for an agent that may outlive whoever reads the parent's output.
    bool detachStandardError = false;
    // Bytes of commands that may wait for the agent, all origins together
    // (never below the longest line the agent reads, 2 MiB).
    size_t queueBytes = 8u << 20;
    // How long a full queue may go without the agent reading before the
    // agent counts as stalled.
    std::chrono::milliseconds stallTimeout{10000};
};

}  // namespace kestrim::client
