// The test's own eyes on the X server, for the MCP tests in Node: records
// what an X client receives and shows coloured windows when asked.
//
// Reads commands on standard input, one a line, and answers each with one
// line on standard output:
//   events              the events received so far, as a JSON array
//   clear               forgets them; answers "ok"
//   window R G B        shows a window of that colour at 400,200, 800x600; "ok"
#include <X11/Xlib.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/x11/event_recorder.h"

namespace {

using kestrim::test::EventRecorder;
using kestrim::test::ReceivedEvent;

const char* typeName(int type) {
    switch (type) {
        case KeyPress: return "keypress";
        case KeyRelease: return "keyrelease";
        case ButtonPress: return "press";
        case ButtonRelease: return "release";
        case MotionNotify: return "motion";
        default: return "other";
    }
}

nlohmann::json eventsJson(const std::vector<ReceivedEvent>& events) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : events) {
        out.push_back({{"type", typeName(e.type)}, {"state", e.state}, {"button", e.button}, {"keysym", e.keysym},
                       {"text", e.text}, {"x", e.x}, {"y", e.y}});
    }
    return out;
}

}  // namespace

int main() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 2;
    EventRecorder recorder(display);
    Display* painter = XOpenDisplay(display);
    if (!painter) return 2;
    Window shown = 0;
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "events") {
            std::cout << eventsJson(recorder.events()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << std::endl;
        } else if (line == "clear") {
            recorder.clear();
            std::cout << "ok" << std::endl;
        } else if (line.starts_with("window ")) {
            int r = 0, g = 0, b = 0;
            if (std::sscanf(line.c_str(), "window %d %d %d", &r, &g, &b) != 3) return 2;
            const unsigned long pixel = (static_cast<unsigned long>(r) << 16) | (g << 8) | b;
            if (!shown) {
                shown = XCreateSimpleWindow(painter, DefaultRootWindow(painter), 400, 200, 800, 600, 0, 0, pixel);
                XMapRaised(painter, shown);
            } else {
                XSetWindowBackground(painter, shown, pixel);
                XClearWindow(painter, shown);
            }
            XSync(painter, False);
            std::cout << "ok" << std::endl;
        } else {
            return 2;
        }
    }
    XCloseDisplay(painter);
    return 0;
}
