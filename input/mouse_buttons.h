#pragma once

#include <optional>
#include <string_view>

#include "core/daemon_state.h"
#include "input/mouse_button_table.h"
#include "platform/desktop.h"

namespace kestrim {

// "right", "middle" and "center" in any letter case; anything else is left.
MouseButtonEvents parseMouseButton(std::string_view name);

// Performs a button action ("down", "up", "dbl", anything else a click; any
// letter case) at `at`, or at the pointer's current position when `at` is
// absent, keeping the held-button set in step: the button is in it from just
// before its first press ("down", a click, a double click) until just after
// its last release ("up", a click, a double click), so a release running on
// another thread sees every button that may be down. An event that cannot be
// created is skipped; the bookkeeping still happens.
//
// Threads: main thread only. Takes the daemon state's lock for one set change,
// never while posting.
void performButtonAction(DaemonState& state, Desktop& desktop, std::string_view buttonName,
                         std::string_view action, std::optional<Point> at);

// The action field of A, matched exactly, letter case included: "click",
// "rclick", "dbl", "down", "up". Any other keyword does nothing.
void performAbsoluteAction(DaemonState& state, Desktop& desktop, std::string_view keyword, Point at);

}  // namespace kestrim
