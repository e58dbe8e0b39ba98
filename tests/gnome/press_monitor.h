#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/gnome/gnome_session.h"

namespace kestrim::test {

// What the clients of a session ask mutter to press and release, as
// dbus-monitor sees their calls on the session bus: an observer of the
// agent's own releases, apart from mutter's, which lets go of whatever a
// session held once its client is gone.
class PressMonitor {
public:
    // Listens from the moment it returns.
    explicit PressMonitor(const GnomeSession& session);

    // The bus name of the next client to press or release anything, in the
    // order of their first such calls (an agent's first is the Shift that
    // wakes the seat), once it came.
    std::optional<std::string> nextCaller(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What `caller` has pressed and not released, as "button 272", "keycode
    // 29" or "keysym 97", from the calls seen so far.
    std::set<std::string> held(const std::string& caller);
    // Waits until what `caller` holds satisfies `wanted`; false when time ran out.
    bool waitUntil(const std::string& caller, const std::function<bool(const std::set<std::string>&)>& wanted,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    // Reads what dbus-monitor printed, waiting at most `timeout` for more;
    // false when nothing came.
    bool read(std::chrono::milliseconds timeout);
    void take(const std::string& line);

    std::unique_ptr<SessionClient> monitor_;
    std::vector<std::string> callers_;  // in the order of their first calls
    size_t callersTaken_ = 0;
    std::map<std::string, std::set<std::string>> held_;  // by caller
    // The call being read: its caller and method, and its arguments so far.
    std::string caller_, method_;
    std::optional<uint32_t> code_;
};

}  // namespace kestrim::test
