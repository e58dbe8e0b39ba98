#include "tests/x11/shell_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace kestrim::test {

CommandResult run(const std::string& environment, const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((environment + " " + command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::filesystem::path freshDirectory(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestrim-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace kestrim::test
