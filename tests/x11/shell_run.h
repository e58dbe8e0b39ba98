#pragma once

#include <filesystem>
#include <string>

namespace kestrim::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs a shell command line; `environment` is prefixed to it.
CommandResult run(const std::string& environment, const std::string& command);

// An empty directory of the test's own under the temporary directory.
std::filesystem::path freshDirectory(const std::string& name);

}  // namespace kestrim::test
