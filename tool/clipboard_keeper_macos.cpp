#include "tool/clipboard_keeper.h"

namespace kestrim::tool {

// The general pasteboard keeps its text after the writer ends.
void waitWhileAgentOwnsClipboard() {}

}  // namespace kestrim::tool
