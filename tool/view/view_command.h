#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

// kestrim view: serves a live view of the desktop, with input, to browser tabs.
int viewCommand(const std::vector<std::string>& words, const std::string& agentPath);

extern const char* const kViewHelp;

}  // namespace kestrim::tool
