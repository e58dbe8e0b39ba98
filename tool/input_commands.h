#pragma once

#include <string>
#include <vector>

namespace kestrim::tool {

int moveCommand(const std::vector<std::string>& words, const std::string& agentPath);
int clickCommand(const std::vector<std::string>& words, const std::string& agentPath);
int keyCommand(const std::vector<std::string>& words, const std::string& agentPath);
int typeCommand(const std::vector<std::string>& words, const std::string& agentPath);

}  // namespace kestrim::tool
