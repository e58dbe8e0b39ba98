#include "platform/x11/x11_monitors.h"

#include <xcb/randr.h>

#include <algorithm>

#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

bool liesOnScreen(const Monitor& monitor, int screenWidth, int screenHeight) {
    return monitor.x >= 0 && monitor.y >= 0 && monitor.width > 0 && monitor.height > 0 &&
           monitor.x + monitor.width <= screenWidth && monitor.y + monitor.height <= screenHeight;
}

bool startRandr(Connection& connection) {
    xcb_connection_t* const c = connection.xcb();
    if (!connection.offers(xcb_randr_id)) return false;
    return Owned<xcb_randr_query_version_reply_t>(
               xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr)) != nullptr;
}

std::optional<std::pair<int, int>> screenSize(Connection& connection) {
    xcb_connection_t* const c = connection.xcb();
    const Owned<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(c, xcb_get_geometry(c, connection.root()), nullptr)};
    if (!geometry) return std::nullopt;
    return std::pair{int{geometry->width}, int{geometry->height}};
}

std::vector<Monitor> listMonitors(Connection& connection) {
    xcb_connection_t* const c = connection.xcb();
    std::vector<Monitor> monitors;
    if (connection.offers(xcb_randr_id)) {
        const Owned<xcb_randr_get_monitors_reply_t> reply{
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr)};
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                monitors.push_back(Monitor{m.name, m.x, m.y, m.width, m.height, m.primary != 0});
            }
        }
    }
    if (monitors.empty()) {
        const auto size = screenSize(connection);
        const auto [width, height] = size.value_or(std::pair{int{connection.screen().width_in_pixels},
                                                             int{connection.screen().height_in_pixels}});
        monitors.push_back(Monitor{0, 0, 0, width, height, true});
    }
    return monitors;
}

Monitor mainMonitorOf(const std::vector<Monitor>& monitors) {
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

}  // namespace kestrim::x11
