#include <X11/Xlib.h>
#include <unistd.h>

#include "tool/clipboard_keeper.h"

namespace kestrim::tool {

void waitWhileAgentOwnsClipboard() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window agentWindow = XGetSelectionOwner(display, clipboard);
    // A poll rather than an event: only the owner is told when it loses the
    // selection, and the owner is the agent.
    while (agentWindow != None && XGetSelectionOwner(display, clipboard) == agentWindow) usleep(200 * 1000);
    XCloseDisplay(display);
}

}  // namespace kestrim::tool
