#pragma once

namespace kestrim::tool {

// Returns once the clipboard text that the agent has just set no longer
// needs the agent alive: at once where the desktop keeps clipboard text by
// itself, or, where the owner must serve it (X11), when another client has
// taken the selection or the display has gone.
void waitWhileAgentOwnsClipboard();

}  // namespace kestrim::tool
