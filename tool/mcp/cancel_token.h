#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace kestrim::tool::mcp {

// The client cancelled the call: it gets no answer.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("the call was cancelled") {}
};

// Whether a call has been cancelled, and a way to wake it where it waits.
//
// Threads: any. Lock order: the token's lock, then the lock of whatever the
// waker wakes; a waiter registers and unregisters before taking its own
// lock, and reads `cancelled` without the token's.
class CancelToken {
public:
    bool cancelled() const { return cancelled_.load(); }
    void throwIfCancelled() const {
        if (cancelled()) throw Cancelled();
    }

    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        if (wake_) wake_();
    }

    // While it lives, a cancel calls `wake` (which must not block long).
    class Waking {
    public:
        Waking(CancelToken& token, std::function<void()> wake) : token_(token) { token_.setWake(std::move(wake)); }
        ~Waking() { token_.setWake(nullptr); }
        Waking(const Waking&) = delete;
        Waking& operator=(const Waking&) = delete;

    private:
        CancelToken& token_;
    };

private:
    void setWake(std::function<void()> wake) {
        std::lock_guard guard(lock_);
        wake_ = std::move(wake);
    }

    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::function<void()> wake_;
};

}  // namespace kestrim::tool::mcp
