#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "client/command_line.h"

namespace kestrim::client {

// Who sends a command: one client of a server with several (a browser tab),
// or the server itself. 0 is the agent client's own.
using OriginId = uint32_t;

// The mouse buttons the agent holds, and for which origins, as the agent
// will have them once it has run every line taken so far. The agent keeps
// one set for everyone: any origin's click or "up" of a button releases it
// for all, and RELEASE_ALL releases everything.
class HeldButtons {
public:
    // A line on its way to the agent.
    void apply(OriginId origin, const CommandLine& line);
    // The lines that release what `origin` holds and no other origin holds
    // too; `origin` holds nothing afterwards. A button another origin also
    // pressed stays down for it.
    std::vector<CommandLine> releaseFor(OriginId origin);
    bool holds(OriginId origin) const;

private:
    static constexpr Button kButtons[] = {Button::Left, Button::Right, Button::Middle};
    static size_t index(Button button) { return static_cast<size_t>(button); }

    std::array<std::set<OriginId>, 3> holders_;  // by Button
};

}  // namespace kestrim::client
