#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrim::x11 {

class Connection;

// A monitor's rectangle of the root window, in pixels.
struct Monitor {
    uint32_t id = 0;  // the RandR monitor's name atom; 0 for the whole screen
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

// RandR sends no event when a client sets a monitor (xrandr --setmonitor), so
// whoever follows the monitors lists them again at least this often.
inline constexpr double kMonitorRecheckSeconds = 0.25;

// Whether the monitor lies on a screen of this size: a monitor is read from
// the root window, so one that reaches past the screen's edge (a client may
// set it so) cannot be read at all.
bool liesOnScreen(const Monitor& monitor, int screenWidth, int screenHeight);

// Asks for the RandR version this code speaks; without it the server holds
// back some of RandR's events. True when RandR is there. Once per connection.
bool startRandr(Connection& connection);

// The RandR monitors, or the whole screen as one monitor when RandR lists
// none (or is missing). The caller holds the connection's lock.
std::vector<Monitor> listMonitors(Connection& connection);
// The primary monitor of `monitors`, else the first.
Monitor mainMonitorOf(const std::vector<Monitor>& monitors);
// The root window's size now (it follows RandR's changes); nothing when the
// server is gone.
std::optional<std::pair<int, int>> screenSize(Connection& connection);

}  // namespace kestrim::x11
