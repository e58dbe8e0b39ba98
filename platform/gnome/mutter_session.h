#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/gnome/bus_thread.h"
#include "platform/gnome/remote_desktop_session.h"

namespace kestrim::gnome {

// The remote-desktop session the agent's input, clipboard and capture
// share, opened when first needed and again after mutter closed the last
// (a compositor that went away and came back is found again by the next
// capture start). The session itself lives on the bus thread; others see
// what it records and hand it work.
//
// Right after the start it presses and releases Shift, kSeatWakeGapSeconds
// apart, and moves the pointer by nothing: the seat has no keyboard or
// pointer until a session's first event, and applications need a moment to
// take them up. (Closer, IBus may hand the press on after the release, and
// applications take Shift for held.)
//
// Threads: any. `lock_` guards the snapshot of the running session; it is
// a leaf lock, never held while waiting for the bus thread.
class MutterSession final : public SelectionListener {
public:
    struct Running {
        RemoteDesktopSession::Monitor monitor;
        std::shared_ptr<NodeAnnouncement> node;
        double startedAt = 0;  // by the clock
        // gnome-shell runs, and with it IBus, which loses keys that come too
        // close together.
        bool inputMethod = false;
    };

    static constexpr double kSeatWakeGapSeconds = 0.01;

    MutterSession(BusThread& bus, Clock& clock);
    // Stops the session on the bus thread.
    ~MutterSession() override;
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    // Who hears the clipboard; set before the first session opens.
    void listen(SelectionListener& listener) { listener_ = &listener; }

    // The running session, opened first when there is none; nothing when
    // mutter refuses one. Waits for mutter.
    std::optional<Running> open();
    // The running session, if there is one; never waits.
    std::optional<Running> running();

    // Runs `work` with the running session on the bus thread. The future
    // says whether it ran to its end: false when there was no session or
    // mutter refused a call.
    std::future<bool> submit(std::function<void(RemoteDesktopSession&)> work);

private:
    void ownerChanged(bool ours, const std::vector<std::string>& mimeTypes) override;
    void transferRequested(const std::string& mimeType, uint32_t serial) override;

    BusThread& bus_;
    Clock& clock_;
    SelectionListener* listener_ = nullptr;
    std::unique_ptr<RemoteDesktopSession> session_;  // bus thread only

    std::mutex lock_;
    std::optional<Running> running_;
    std::shared_ptr<std::atomic<bool>> closed_;  // the running session's
};

// The capture service's name for the display of `connector`: the same for
// as long as the connector is.
uint32_t displayIdOf(const std::string& connector);

// Waits for the work `done` stands for, at most `seconds`; true when it
// ran to its end.
bool succeeded(std::future<bool>& done, double seconds);

}  // namespace kestrim::gnome
