#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_data_control_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace kestrim::wayland {

// One output as the compositor describes it.
struct Output {
    uint32_t globalName = 0;  // the registry's name for it, the agent's display id
    wl_output* proxy = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;                       // "HEADLESS-1", "DP-2"; empty until told
    int32_t modeWidth = 0, modeHeight = 0;  // the current mode, in buffer pixels
    int32_t scale = 1;
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;  // how the output turns what it shows
    int32_t logicalWidth = 0, logicalHeight = 0;  // from xdg-output; 0 until told

    // The size in logical pixels: xdg-output's where told, else the mode's
    // over the scale, turned as the output is.
    int32_t width() const;
    int32_t height() const;
};

// The globals of one compositor a service binds, with its outputs. Null
// members are globals the compositor does not offer.
struct Globals {
    wl_seat* seat = nullptr;
    uint32_t seatCapabilities = 0;  // as the seat last announced them
    wl_shm* shm = nullptr;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    uint32_t pointerManagerVersion = 0;
    zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
    zwlr_screencopy_manager_v1* screencopyManager = nullptr;
    uint32_t screencopyManagerVersion = 0;
    zwlr_data_control_manager_v1* dataControlManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;  // in the order announced
};

// One connection to the Wayland compositor for one service, with the globals
// it offers bound and its outputs described. Services never share a
// connection, so no two of these locks are ever held together.
//
// A compositor that goes away leaves the connection in error: lost() says so,
// and requests on it are dropped from then on.
//
// Threads: lock() guards every call on the connection and every field of its
// globals; the owner takes it.
class Connection {
public:
    // Connects to the compositor WAYLAND_DISPLAY names (libwayland's default
    // otherwise) and waits until its globals and outputs are known; may fail
    // (see display()).
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Null when no compositor could be reached.
    wl_display* display() const { return display_; }
    bool lost() const;
    std::mutex& lock() { return lock_; }
    Globals& globals() { return globals_; }

    // The main output: the one KESTRIM_OUTPUT names, else the first announced;
    // null when there is none. Lock held.
    Output* mainOutput();
    // Takes in what the compositor sent, without waiting for more. Lock held.
    void readEvents();
    // Sends what is buffered, waiting while the socket is full; false when
    // the compositor is gone or took nothing for seconds. Lock held.
    bool flush();
    // Waits until the compositor has handled every request sent so far;
    // false when it is gone. Lock held.
    bool roundtrip();

    // Called by the registry listener.
    void announce(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void withdraw(uint32_t name);

private:
    void describeOutput(Output& output);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    std::mutex lock_;
};

// True when the compositor WAYLAND_DISPLAY names offers virtual pointer,
// virtual keyboard and screen copy; false when WAYLAND_DISPLAY is unset or
// names no compositor.
bool compositorOffersDesktop();

}  // namespace kestrim::wayland
