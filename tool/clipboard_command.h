#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

int clipCommand(const std::vector<std::string>& words, const std::string& agentPath);

}  // namespace kestrim::tool
