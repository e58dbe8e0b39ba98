#include "agent/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrim {
namespace {

// Called for 0, 1 and 2 in this order, so the lower ones are open by then and
// open() takes the lowest free number: `fd` itself.
void openIfClosed(int fd, int flags) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", flags);
}

}  // namespace

void openClosedStandardDescriptors() {
    openIfClosed(STDIN_FILENO, O_RDONLY);
    openIfClosed(STDOUT_FILENO, O_RDONLY);
    openIfClosed(STDERR_FILENO, O_WRONLY);
}

}  // namespace kestrim
