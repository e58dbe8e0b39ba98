#include "tests/support/quiet_spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrim::test {

pid_t spawnQuietly(std::vector<std::string> argv, int output, int errors) {
    std::vector<char*> words;
    for (auto& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(output >= 0 ? output : null, 1);
        dup2(errors >= 0 ? errors : null, 2);
        execv(words[0], words.data());
        _exit(127);
    }
    return pid;
}

}  // namespace kestrim::test
