#include "tool/agent_version.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace kestrim::tool {

const char* const kToolVersion = KESTRIM_VERSION;

std::optional<std::string> agentLocation(const std::string& agentPath) {
    if (agentPath.find('/') != std::string::npos) {
        if (access(agentPath.c_str(), X_OK) != 0) return std::nullopt;
        return std::filesystem::absolute(agentPath).lexically_normal().string();
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const auto candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / agentPath;
        if (access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::absolute(candidate).lexically_normal().string();
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return std::nullopt;
}

std::optional<std::string> agentVersion(const std::string& agentFile) {
    std::ifstream in(agentFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view kMark = "@(#)kestrim-agent ";
    const size_t at = bytes.find(kMark);
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + kMark.size();
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos || end == start || end - start > 64) return std::nullopt;
    return bytes.substr(start, end - start);
}

}  // namespace kestrim::tool
