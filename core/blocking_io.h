#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>

namespace kestrim {

// Runs `io`, one read, write or peek on `fd`, as it runs on a blocking
// descriptor: a parent may hand over a non-blocking one (the flag belongs to
// the open file, which the parent shares, so the agent leaves it as it is).
// While `io` fails with EAGAIN or EWOULDBLOCK, waits in poll until `fd` is
// ready for `events` (POLLIN or POLLOUT), has hung up or failed, then runs it
// again. Returns what `io` returned last, or -1 with poll's errno (EINTR
// among them) when the wait itself fails.
template <typename Io>
ssize_t blockingIo(int fd, short events, Io&& io) {
    for (;;) {
        const ssize_t result = io();
        if (result >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return result;
        pollfd ready{fd, events, 0};
        if (poll(&ready, 1, -1) < 0) return -1;
    }
}

}  // namespace kestrim
