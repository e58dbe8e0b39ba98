#pragma once

#include <string>

namespace kestrim::tool {

// `kestrim key --help`: the command and every key and modifier name the agent
// knows, made from its own tables so that the two always agree.
std::string keyHelp();

}  // namespace kestrim::tool
