#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

int screenshotCommand(const std::vector<std::string>& words, const std::string& agentPath);
int recordCommand(const std::vector<std::string>& words, const std::string& agentPath);

}  // namespace kestrim::tool
