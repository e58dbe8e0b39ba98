#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/agent_process.h"
#include "tests/wayland/sway_session.h"

namespace kestrim::test {

// A private headless GNOME session for one test: its own session bus
// (dbus-run-session), PipeWire with WirePlumber, and mutter on one virtual
// 1280x720 monitor with no Xwayland, or gnome-shell (with IBus, which it
// starts itself, and a private system bus standing in for logind's). Its
// runtime directory and display name are its own, so sessions of parallel
// tests never meet. Settings live in memory only.
class GnomeSession {
public:
    enum class Compositor { Mutter, GnomeShell };

    explicit GnomeSession(Compositor compositor = Compositor::Mutter);
    // Ends every process of the session.
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    const std::string& directory() const { return directory_; }
    // NAME=value entries a client of the session needs, and nothing else.
    std::vector<std::string> environment() const;
    // The agent as a client of the session: a command that runs `agent`
    // with the session's environment in place of whatever the test has,
    // changed by `changes` (NAME=value sets, NAME alone unsets).
    std::string agentCommand(const std::string& agent, const std::vector<std::string>& changes = {}) const;
    // Starts `argv` as a client of the session, its standard output readable.
    std::unique_ptr<SessionClient> start(const std::vector<std::string>& argv) const;
    // Runs `argv` as a client of the session to its end; its standard output,
    // or nothing when it did not end in time.
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The compositor goes away; the bus and PipeWire stay.
    void killCompositor();

private:
    void stop();
    pid_t spawn(const std::vector<std::string>& argv, int output) const;

    std::string directory_;
    std::string display_;  // WAYLAND_DISPLAY
    std::string bus_;      // DBUS_SESSION_BUS_ADDRESS
    pid_t leader_ = -1;    // dbus-run-session, whose session every process of ours is in
};

}  // namespace kestrim::test
