#include "platform/wayland/wayland_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace kestrim::wayland {
namespace {

// The versions the agent speaks; a compositor offering less is bound at its own.
constexpr uint32_t kOutputVersion = 4;  // names outputs
constexpr uint32_t kXdgOutputManagerVersion = 3;
constexpr uint32_t kPointerManagerVersion = 2;  // pointers bound to an output
constexpr uint32_t kScreencopyManagerVersion = 3;
constexpr uint32_t kDataControlManagerVersion = 1;

// How long a flush waits for a compositor that takes nothing.
constexpr int kFlushWaitMs = 5000;

template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static_cast<Connection*>(data)->announce(registry, name, interface, version);
}

void onGlobalRemove(void* data, wl_registry*, uint32_t name) { static_cast<Connection*>(data)->withdraw(name); }

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

const wl_seat_listener kSeatListener{
    .capabilities = [](void* data, wl_seat*,
                       uint32_t capabilities) { static_cast<Globals*>(data)->seatCapabilities = capabilities; },
    .name = [](void*, wl_seat*, const char*) {},
};

Output& outputOf(void* data) { return *static_cast<Output*>(data); }

const wl_output_listener kOutputListener{
    .geometry = [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                   int32_t transform) { outputOf(data).transform = transform; },
    .mode =
        [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            outputOf(data).modeWidth = width;
            outputOf(data).modeHeight = height;
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*, int32_t factor) { outputOf(data).scale = std::max(factor, 1); },
    .name = [](void* data, wl_output*, const char* name) { outputOf(data).name = name; },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener{
    .logical_position = [](void*, zxdg_output_v1*, int32_t, int32_t) {},
    .logical_size =
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
            outputOf(data).logicalWidth = width;
            outputOf(data).logicalHeight = height;
        },
    .done = [](void*, zxdg_output_v1*) {},
    .name = [](void* data, zxdg_output_v1*, const char* name) { outputOf(data).name = name; },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

namespace {

// Turned a quarter, the output shows its mode's width as its height.
bool turnsSideways(int32_t transform) { return transform % 2 == 1; }

}  // namespace

int32_t Output::width() const {
    return logicalWidth > 0 ? logicalWidth : (turnsSideways(transform) ? modeHeight : modeWidth) / scale;
}
int32_t Output::height() const {
    return logicalHeight > 0 ? logicalHeight : (turnsSideways(transform) ? modeWidth : modeHeight) / scale;
}

Connection::Connection() : display_(wl_display_connect(nullptr)) {
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first round trip announces the globals; the second brings the
    // outputs' descriptions, asked for as they were announced.
    wl_display_roundtrip(display_);
    wl_display_roundtrip(display_);
}

Connection::~Connection() {
    if (display_) wl_display_disconnect(display_);
}

bool Connection::lost() const { return !display_ || wl_display_get_error(display_) != 0; }

void Connection::announce(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const std::string_view kind(interface);
    Globals& g = globals_;
    if (kind == wl_seat_interface.name && !g.seat) {
        g.seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 2);
        wl_seat_add_listener(g.seat, &kSeatListener, &g);
    } else if (kind == wl_shm_interface.name && !g.shm) {
        g.shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (kind == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->globalName = name;
        output->proxy = bind<wl_output>(registry, name, wl_output_interface, version, kOutputVersion);
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        describeOutput(*output);
        g.outputs.push_back(std::move(output));
    } else if (kind == zxdg_output_manager_v1_interface.name && !g.xdgOutputManager) {
        g.xdgOutputManager = bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version,
                                                          kXdgOutputManagerVersion);
        for (auto& output : g.outputs) describeOutput(*output);
    } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name && !g.pointerManager) {
        g.pointerManagerVersion = std::min(version, kPointerManagerVersion);
        g.pointerManager = bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, zwlr_virtual_pointer_manager_v1_interface, version, kPointerManagerVersion);
    } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name && !g.keyboardManager) {
        g.keyboardManager = bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, zwp_virtual_keyboard_manager_v1_interface, version, 1);
    } else if (kind == zwlr_screencopy_manager_v1_interface.name && !g.screencopyManager) {
        g.screencopyManagerVersion = std::min(version, kScreencopyManagerVersion);
        g.screencopyManager = bind<zwlr_screencopy_manager_v1>(registry, name, zwlr_screencopy_manager_v1_interface,
                                                               version, kScreencopyManagerVersion);
    } else if (kind == zwlr_data_control_manager_v1_interface.name && !g.dataControlManager) {
        g.dataControlManager = bind<zwlr_data_control_manager_v1>(
            registry, name, zwlr_data_control_manager_v1_interface, version, kDataControlManagerVersion);
    }
}

// xdg-output gives the logical size, once both the output and the manager are known.
void Connection::describeOutput(Output& output) {
    if (!globals_.xdgOutputManager || output.xdgOutput) return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(globals_.xdgOutputManager, output.proxy);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

void Connection::withdraw(uint32_t name) {
    auto& outputs = globals_.outputs;
    const auto gone =
        std::find_if(outputs.begin(), outputs.end(), [name](const auto& output) { return output->globalName == name; });
    if (gone == outputs.end()) return;
    if ((*gone)->xdgOutput) zxdg_output_v1_destroy((*gone)->xdgOutput);
    wl_output_destroy((*gone)->proxy);
    outputs.erase(gone);
}

Output* Connection::mainOutput() {
    auto& outputs = globals_.outputs;
    if (const char* wanted = std::getenv("KESTRIM_OUTPUT"); wanted && *wanted) {
        for (auto& output : outputs)
            if (output->name == wanted) return output.get();
    }
    return outputs.empty() ? nullptr : outputs.front().get();
}

void Connection::readEvents() {
    if (lost()) return;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
}

// libwayland takes a request that finds its buffer full and the socket
// unwritable for a fatal error, so a flush waits until the compositor has
// taken everything (or seems stuck).
bool Connection::flush() {
    while (!lost()) {
        if (wl_display_flush(display_) >= 0) return true;
        if (errno != EAGAIN) return false;
        pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
        if (poll(&fd, 1, kFlushWaitMs) <= 0) return false;
    }
    return false;
}

bool Connection::roundtrip() { return !lost() && wl_display_roundtrip(display_) >= 0; }

bool compositorOffersDesktop() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    Connection probe;
    const Globals& g = probe.globals();
    return !probe.lost() && g.pointerManager && g.keyboardManager && g.screencopyManager;
}

}  // namespace kestrim::wayland
