#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace kestrim::x11 {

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

// The RandR monitors, or the whole screen as one monitor when RandR lists
// none. The caller holds the connection's lock.
std::vector<Monitor> listMonitors(Display* display, Window root);

}  // namespace kestrim::x11
