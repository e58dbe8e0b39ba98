#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::gnome {

// What the session's clipboard hears from mutter, on the bus thread.
class SelectionListener {
public:
    virtual ~SelectionListener() = default;
    // The selection changed hands: `ours` when this session now owns it,
    // with the types its owner offers.
    virtual void ownerChanged(bool ours, const std::vector<std::string>& mimeTypes) = 0;
    // Someone pastes what this session offered: answer with SelectionWrite
    // and SelectionWriteDone for `serial`.
    virtual void transferRequested(const std::string& mimeType, uint32_t serial) = 0;
};

// The PipeWire node of a screen-cast stream, announced by mutter once the
// session has started.
//
// Threads: announced on the bus thread, waited for on any other.
class NodeAnnouncement {
public:
    void announce(uint32_t node);
    // Nothing when none came within `seconds`.
    std::optional<uint32_t> waitFor(double seconds);

private:
    std::mutex lock_;  // a leaf lock guarding node_
    std::condition_variable announced_;
    std::optional<uint32_t> node_;
};

// One remote-desktop session of mutter and the screen cast linked to it,
// which records the primary monitor with the pointer as metadata, not drawn
// into the frames. Absolute pointer motion names that stream, so input needs
// it as much as capture does. The session is started when made; mutter
// asks no one's consent for it, and ends it when the agent's connection
// goes, or closes it itself (it is then closed() and every call fails).
//
// Threads: the bus thread only: made, called and destroyed there. Calls
// throw sdbus::Error when mutter refuses them or is gone.
class RemoteDesktopSession {
public:
    // The monitor the stream records, as the stream describes it: its
    // connector ("Meta-0", "DP-1") and its logical size and place.
    struct Monitor {
        std::string connector;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    // Creates, links and starts both sessions; throws sdbus::Error when
    // mutter refuses any step. `listener` hears the clipboard; it outlives
    // the session.
    RemoteDesktopSession(sdbus::IConnection& connection, SelectionListener& listener);
    // Stops the session, unless mutter closed it.
    ~RemoteDesktopSession();
    RemoteDesktopSession(const RemoteDesktopSession&) = delete;
    RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

    // Set once mutter closed the session or stopped answering; readable on
    // any thread.
    const std::shared_ptr<std::atomic<bool>>& closed() const { return closed_; }
    const Monitor& monitor() const { return monitor_; }
    const std::shared_ptr<NodeAnnouncement>& node() const { return node_; }

    void keycode(uint32_t evdevCode, bool pressed);
    void keysym(uint32_t keysym, bool pressed);
    void button(uint32_t evdevCode, bool pressed);
    // Wheel steps: axis 0 vertical, positive down; 1 horizontal, positive right.
    void axisSteps(uint32_t axis, int32_t steps);
    // In the monitor's logical pixels from its top-left corner.
    void moveTo(double x, double y);
    void moveBy(double dx, double dy);

    // Returns once mutter's main loop, the one that takes in the
    // applications' changes and composes frames, has run after the call
    // went out (it reads a property of the stream, which that loop answers).
    void ping();

    // The clipboard: what the session offers, and the descriptors of one
    // transfer each way (to be closed when done, or the other side never
    // sees the end).
    void offerSelection(const std::vector<std::string>& mimeTypes);
    sdbus::UnixFd selectionWrite(uint32_t serial);
    void selectionWriteDone(uint32_t serial, bool written);
    sdbus::UnixFd selectionRead(const std::string& mimeType);

private:
    void readMonitor();

    std::unique_ptr<sdbus::IProxy> remoteDesktop_;  // the session object
    std::unique_ptr<sdbus::IProxy> screenCast_;     // the linked screen-cast session
    std::unique_ptr<sdbus::IProxy> stream_;
    std::string streamPath_;
    Monitor monitor_;
    std::shared_ptr<NodeAnnouncement> node_ = std::make_shared<NodeAnnouncement>();
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

// Whether `error` says that mutter is gone or no longer answers, rather
// than that it refused one call.
bool meansMutterIsGone(const sdbus::Error& error);

}  // namespace kestrim::gnome
