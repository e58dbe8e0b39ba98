#include "platform/x11/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

namespace kestrim::x11 {

bool liesOnScreen(const Monitor& monitor, int screenWidth, int screenHeight) {
    return monitor.x >= 0 && monitor.y >= 0 && monitor.width > 0 && monitor.height > 0 &&
           monitor.x + monitor.width <= screenWidth && monitor.y + monitor.height <= screenHeight;
}

std::vector<Monitor> listMonitors(Display* display, Window root) {
    std::vector<Monitor> monitors;
    int count = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count)) {
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = info[i];
            monitors.push_back(
                Monitor{static_cast<uint32_t>(m.name), m.x, m.y, m.width, m.height, m.primary != 0});
        }
        XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back(Monitor{0, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true});
    }
    return monitors;
}

}  // namespace kestrim::x11
