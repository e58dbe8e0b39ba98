#include "platform/linux/outgoing_transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kestrim::linux_common {
namespace {

// A reader that took nothing for this long is given up.
constexpr double kStaleSeconds = 10.0;

}  // namespace

OutgoingTransfers::~OutgoingTransfers() {
    for (const Transfer& t : transfers_) close(t.fd);
}

void OutgoingTransfers::start(int fd, std::shared_ptr<const std::string> bytes, double now, Done done) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    transfers_.push_back(Transfer{fd, std::move(bytes), 0, now, std::move(done)});
}

void OutgoingTransfers::addPollFds(std::vector<pollfd>& fds) const {
    for (const Transfer& t : transfers_) fds.push_back(pollfd{t.fd, POLLOUT, 0});
}

void OutgoingTransfers::progress(const std::vector<pollfd>& fds, size_t first, double now) {
    for (size_t i = 0; i < transfers_.size(); ++i) {
        Transfer& t = transfers_[i];
        const short events = first + i < fds.size() ? fds[first + i].revents : 0;
        if (events & (POLLERR | POLLHUP | POLLNVAL)) {
            t.written = std::string::npos;  // the reader went away
        } else if (events & POLLOUT) {
            const ssize_t n = write(t.fd, t.bytes->data() + t.written, t.bytes->size() - t.written);
            if (n > 0) {
                t.written += static_cast<size_t>(n);
                t.lastActivity = now;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                t.written = std::string::npos;
            }
        }
    }
    std::erase_if(transfers_, [now](const Transfer& t) {
        const bool complete = t.written != std::string::npos && t.written >= t.bytes->size();
        const bool over = complete || t.written == std::string::npos || now - t.lastActivity >= kStaleSeconds;
        if (over) {
            close(t.fd);
            if (t.done) t.done(complete);
        }
        return over;
    });
}

std::optional<double> OutgoingTransfers::nextDeadline() const {
    std::optional<double> next;
    for (const Transfer& t : transfers_)
        next = std::min(next.value_or(t.lastActivity + kStaleSeconds), t.lastActivity + kStaleSeconds);
    return next;
}

}  // namespace kestrim::linux_common
