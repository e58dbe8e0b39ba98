#include "tests/support/input_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kestrim::test {
namespace {

void openFile(int& reader, int& writer) {
    char path[] = "/tmp/kestrim-input-XXXXXX";
    const int created = mkstemp(path);
    if (created < 0) throw std::runtime_error("mkstemp");
    close(created);
    reader = open(path, O_RDONLY | O_CLOEXEC);
    writer = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    unlink(path);
}

void openTerminal(int& reader, int& writer) {
    writer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (writer < 0 || grantpt(writer) != 0 || unlockpt(writer) != 0) throw std::runtime_error("posix_openpt");
    reader = open(ptsname(writer), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reader < 0) throw std::runtime_error("pts");
    termios raw{};
    tcgetattr(reader, &raw);
    cfmakeraw(&raw);
    tcsetattr(reader, TCSANOW, &raw);
}

// Not inherited by other children (a Mac has no pipe2 or SOCK_CLOEXEC).
void closeOnExec(const int fds[2]) {
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

}  // namespace

const char* describe(InputKind kind) {
    switch (kind) {
        case InputKind::Pipe: return "pipe";
        case InputKind::SocketPair: return "socket pair";
        case InputKind::RegularFile: return "regular file";
        case InputKind::Terminal: return "terminal";
    }
    return "?";
}

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void makeCloseOnExecPipe(int fds[2]) {
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    closeOnExec(fds);
}

InputChannel::InputChannel(InputKind kind) : kind_(kind) {
    ignoreBrokenPipes();
    int fds[2] = {-1, -1};
    switch (kind) {
        case InputKind::Pipe:
            makeCloseOnExecPipe(fds);
            reader_ = fds[0];
            writer_ = fds[1];
            break;
        case InputKind::SocketPair:
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
            closeOnExec(fds);
            reader_ = fds[0];
            writer_ = fds[1];
            break;
        case InputKind::RegularFile: openFile(reader_, writer_); break;
        case InputKind::Terminal: openTerminal(reader_, writer_); break;
    }
    if (reader_ < 0 || writer_ < 0) throw std::runtime_error("input channel");
}

InputChannel::~InputChannel() {
    closeWriter();
    closeReader();
}

bool InputChannel::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A closed far end fails the write: broken pipes are ignored.
        const ssize_t n = ::write(writer_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void InputChannel::closeWriter() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
}

void InputChannel::closeReader() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
}

std::string InputChannel::unread() {
    fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) | O_NONBLOCK);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(reader_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace kestrim::test
