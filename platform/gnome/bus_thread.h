#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/linux/wake_signal.h"

namespace kestrim::gnome {

// The agent's one connection to the session bus, with a thread of its own
// that alone makes calls on it and hears its signals: sd-bus connections
// are not to be shared between threads. Work is handed to that thread, one
// item at a time in the order given, and the caller waits for its result
// if it wants one. Signal handlers run on the same thread, between items.
//
// mutter ties every session to the connection that made it: the
// connection lives as long as the agent.
//
// A bus that cannot be reached, or goes away, leaves the thread serving
// items whose calls fail (sdbus::Error) from then on; the thread never ends
// before the object does, and nothing it meets ends the process.
//
// Threads: submit from any thread but the bus thread itself, which runs
// items and handlers; the bus thread may call call() on its own items.
class BusThread {
public:
    // A call that takes longer than this fails, and the session with it,
    // so that a compositor that hangs holds up at most one command, and no
    // way out for long. (A loaded machine can take a second or two.)
    static constexpr std::chrono::seconds kCallTimeout{5};

    BusThread();
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // Runs `work(connection)` on the bus thread; the future holds what it
    // returned or threw. Without a connection `work` is not run, and the
    // future holds an sdbus::Error.
    template <typename Work>
    auto submit(Work work) -> std::future<std::invoke_result_t<Work&, sdbus::IConnection&>> {
        using Result = std::invoke_result_t<Work&, sdbus::IConnection&>;
        auto promise = std::make_shared<std::promise<Result>>();
        auto result = promise->get_future();
        enqueue([promise, work = std::move(work)](sdbus::IConnection* connection) mutable {
            try {
                if (!connection) throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "no session bus");
                if constexpr (std::is_void_v<Result>) {
                    work(*connection);
                    promise->set_value();
                } else {
                    promise->set_value(work(*connection));
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return result;
    }

    // Runs `work` and waits for its result: nothing (false for work that
    // returns nothing) when it threw, the bus is gone or the wait passed
    // `timeout`. Not on the bus thread.
    template <typename Work>
    auto call(Work work, std::chrono::milliseconds timeout = kCallTimeout * 2) {
        using Result = std::invoke_result_t<Work&, sdbus::IConnection&>;
        auto result = submit(std::move(work));
        const bool ready = result.wait_for(timeout) == std::future_status::ready;
        if constexpr (std::is_void_v<Result>) {
            try {
                if (ready) result.get();
                return ready;
            } catch (...) {  // a failed call, or an item dropped with the thread
                return false;
            }
        } else {
            std::optional<Result> value;
            try {
                if (ready) value = result.get();
            } catch (...) {
            }
            return value;
        }
    }

    // Whether the connection was never made or broke since.
    bool lost() const { return lost_.load(); }

private:
    using Item = std::function<void(sdbus::IConnection*)>;

    void enqueue(Item item);
    void run();
    // Dispatches every message that waits; marks the bus lost when it broke.
    void dispatch();

    std::unique_ptr<sdbus::IConnection> connection_;
    std::atomic<bool> lost_{false};
    linux_common::WakeSignal wake_;

    std::mutex lock_;  // a leaf lock guarding the two fields below
    std::deque<Item> items_;
    bool ending_ = false;

    std::thread thread_;
};

// Whether `name` has an owner on the bus of `connection`; throws
// sdbus::Error when the bus does not answer.
bool nameHasOwner(sdbus::IConnection& connection, const std::string& name);

}  // namespace kestrim::gnome
