#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/agent_process.h"

namespace kestrim::test {

// A client of the session, started by SwaySession::start; killed when it goes.
class SessionClient {
public:
    SessionClient(pid_t pid, int output) : pid_(pid), output_(output) {}
    ~SessionClient();
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;

    // The next line of its standard output, or nothing when it ends or time runs out.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the exit (at once when it has been seen); the raw wait
    // status, or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything it wrote, once it has ended (nothing if it did not, in time).
    std::optional<std::string> readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t pid_;
    int output_;
    std::string buffer_;
    std::optional<int> status_;
};

// A private headless sway for one test, 1280x720 on HEADLESS-1, no Xwayland,
// no borders, no bar. sway refuses to run as root, so a root test runs it,
// and every client of the session the agent included, as an unprivileged
// user made for the tests; its runtime directory is private to that user.
class SwaySession {
public:
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::string& directory() const { return directory_; }
    // NAME=value entries a client of the session needs.
    std::vector<std::string> environment() const;
    // The agent as a client of the session: a command that runs a copy of
    // `agent` as the session's user, and the options that give it the
    // session's environment without DISPLAY.
    std::string agentCommand(const std::string& agent) const;
    ChildOptions agentOptions() const;
    // A copy of `binary` the session's user may run (the build tree may be private).
    std::string install(const std::string& binary) const;
    // Starts `argv` as a client of the session, its standard output readable.
    std::unique_ptr<SessionClient> start(const std::vector<std::string>& argv) const;
    // Runs `argv` as a client of the session to its end; its standard output,
    // or nothing when it did not end in time.
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the focused window is the one with `appId`.
    bool waitForFocus(const std::string& appId, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // The compositor goes away.
    void kill();

private:
    std::vector<std::string> launcher() const;
    // With `environment` alone; standard output and error to `output` and
    // `errors` (-1: nowhere).
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int output,
                int errors) const;

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool switchUser_ = false;
    std::string directory_;
    std::string socket_;     // WAYLAND_DISPLAY
    std::string ipcSocket_;  // SWAYSOCK
    pid_t pid_ = -1;
};

}  // namespace kestrim::test
