#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "client/agent_options.h"
#include "client/unique_fd.h"

namespace kestrim::client {

// The agent's process, started with pipes on its standard input and output
// (and standard error on /dev/null when asked). Its descriptors do not leak
// into other children.
//
// Lifetime: a child not yet reaped when this ends is ended, SIGTERM first
// (the agent releases held input and exits at once), SIGKILL after a grace
// period, and reaped; so a failed start leaves no child and no descriptor.
class ChildProcess {
public:
    // Throws AgentError when the program cannot be started.
    explicit ChildProcess(const AgentOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    UniqueFd takeInput() { return std::move(input_); }    // the write end of its standard input
    UniqueFd takeOutput() { return std::move(output_); }  // the read end of its standard output

    // Ends it at once: SIGTERM, then SIGKILL after a grace period; reaped.
    void terminate();
    // Its exit status (128 + the signal's number after a signal), once it has
    // exited; nothing when it has not by the deadline.
    std::optional<int> waitForExit(std::chrono::steady_clock::time_point deadline);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    UniqueFd input_;
    UniqueFd output_;
};

}  // namespace kestrim::client
