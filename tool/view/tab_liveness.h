#pragma once

#include <chrono>
#include <optional>

namespace kestrim::tool::view {

// Whether a tab that holds input still answers. A page whose script has
// frozen keeps its socket (the browser answers WebSocket pings itself), so
// the server asks the page's script: while the tab holds a button and has
// sent nothing for a while, it sends "PING", and when no message comes back
// in a few seconds more, what the tab holds is let go.
//
// Pure logic: time comes in as arguments. Threads: the tab's session only.
class TabLiveness {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr auto kQuiet = std::chrono::seconds(2);   // before asking
    static constexpr auto kAnswer = std::chrono::seconds(3);  // for the answer

    enum class Action { None, Ping, Release };

    explicit TabLiveness(TimePoint now) : lastHeard_(now) {}
    // Any message from the page: its script runs.
    void heard(TimePoint now);
    // What to do now, asked about once a second.
    Action check(TimePoint now, bool holdsInput);

private:
    TimePoint lastHeard_;
    std::optional<TimePoint> asked_;
};

}  // namespace kestrim::tool::view
