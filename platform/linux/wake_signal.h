#pragma once

namespace kestrim::linux_common {

// A descriptor that a thread waiting in poll() on it, beside others, can be
// woken through. Notifications that arrive while nobody waits are kept until
// the next clear, so none is lost.
//
// Threads: notify from any thread; wait and clear on the waiting thread.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify();
    void clear();
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace kestrim::linux_common
