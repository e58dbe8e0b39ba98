#pragma once

#include <optional>
#include <string>

namespace kestrim::tool {

// The version this tool was built as.
extern const char* const kToolVersion;

// Where the agent the tool would start lives: `agentPath` itself when it
// names a file, else the first match on PATH; nothing when there is none.
std::optional<std::string> agentLocation(const std::string& agentPath);

// The version an agent executable carries in its "@(#)kestrim-agent VERSION"
// mark (the agent takes no arguments and its protocol carries no version, so
// the file is read); nothing for a file without the mark.
std::optional<std::string> agentVersion(const std::string& agentFile);

}  // namespace kestrim::tool
