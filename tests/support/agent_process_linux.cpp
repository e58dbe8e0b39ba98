#include <fcntl.h>
#include <sys/ioctl.h>

#include <fstream>
#include <thread>

#include "tests/support/agent_process.h"

// What only Linux shows of a child process: how full its output pipe is,
// and its figures under /proc.
namespace kestrim::test {

bool AgentProcess::outputFills(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int capacity = fcntl(out_, F_GETPIPE_SZ);
    for (;;) {
        int unread = 0;
        if (capacity > 0 && ioctl(out_, FIONREAD, &unread) == 0 && unread >= capacity / 4 * 3) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The number after `wanted` in one of the process's "key: value" files
// under /proc, or -1 when the process or the key is gone.
long AgentProcess::procFigure(const char* file, std::string_view wanted) const {
    std::ifstream figures("/proc/" + std::to_string(pid_) + "/" + file);
    for (std::string key; figures >> key;) {
        if (key == wanted) {
            long value = -1;
            figures >> value;
            return value;
        }
        figures.ignore(1 << 12, '\n');
    }
    return -1;
}

long AgentProcess::residentKilobytes() const { return procFigure("status", "VmRSS:"); }

long AgentProcess::writeSystemCalls() const { return procFigure("io", "syscw:"); }

}  // namespace kestrim::test
