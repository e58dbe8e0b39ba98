#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::linux_common {

// The agent's clipboard text being written to the applications that asked
// for it, each into the pipe the compositor handed over, without blocking:
// a reader that stops reading is dropped after a while, never waited for.
//
// Threads: the clipboard's event thread only.
class OutgoingTransfers {
public:
    OutgoingTransfers() = default;
    ~OutgoingTransfers();
    OutgoingTransfers(const OutgoingTransfers&) = delete;
    OutgoingTransfers& operator=(const OutgoingTransfers&) = delete;

    // Told, once the transfer ends, whether every byte was written.
    using Done = std::function<void(bool written)>;

    // Takes `fd` over and writes `bytes` to it, starting at `now`.
    void start(int fd, std::shared_ptr<const std::string> bytes, double now, Done done = {});
    // One entry per transfer, for poll(), in order.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Writes what each ready pipe takes; `fds` as poll() returned them,
    // from `first` on. Ends the finished, broken and stale transfers.
    void progress(const std::vector<pollfd>& fds, size_t first, double now);
    // When the oldest idle transfer goes stale, if any.
    std::optional<double> nextDeadline() const;

private:
    struct Transfer {
        int fd;
        std::shared_ptr<const std::string> bytes;
        size_t written = 0;
        double lastActivity = 0;
        Done done;
    };
    std::vector<Transfer> transfers_;
};

}  // namespace kestrim::linux_common
