// A client of the tests' own: one fullscreen window, white or of the colour
// its argument names (RRGGBB), or with "quadrants" four colours, one a
// quarter (kQuadrants, left to right, top to bottom), so that a picture of it
// shows which way is up; it prints each pointer event it receives,
// one a line, so that a test sees what the compositor delivered,
// independently of the agent:
//   ready WIDTH HEIGHT | enter X Y | motion X Y | button CODE STATE |
//   axis AXIS VALUE | discrete AXIS STEPS
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

struct Recorder {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    wl_buffer* buffer = nullptr;
    int32_t width = 0, height = 0;
    uint32_t colour = 0xffffff;
    bool quadrants = false;
    bool ready = false;
};

constexpr uint32_t kQuadrants[4] = {0xc8285a, 0x14a096, 0xf0b414, 0x3c3cdc};

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::putchar('\n');
    std::fflush(stdout);
}

wl_buffer* filledBuffer(wl_shm* shm, int32_t width, int32_t height, uint32_t colour, bool quadrants) {
    const int32_t stride = width * 4;
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    const int fd = memfd_create("recorder", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    auto* words = static_cast<uint32_t*>(pixels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            words[static_cast<size_t>(y) * width + x] =
                0xff000000 | (quadrants ? kQuadrants[(y >= height / 2) * 2 + (x >= width / 2)] : colour);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

const wl_pointer_listener kPointerListener{
    .enter = [](void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
                wl_fixed_t y) { say("enter %.0f %.0f", wl_fixed_to_double(x), wl_fixed_to_double(y)); },
    .leave = [](void*, wl_pointer*, uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t x,
                 wl_fixed_t y) { say("motion %.0f %.0f", wl_fixed_to_double(x), wl_fixed_to_double(y)); },
    .button = [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                 uint32_t state) { say("button %u %u", button, state); },
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t axis,
               wl_fixed_t value) { say("axis %u %.0f", axis, wl_fixed_to_double(value)); },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, uint32_t axis, int32_t steps) { say("discrete %u %d", axis, steps); },
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

// The seat has a pointer only once a pointing device exists (the agent's own).
const wl_seat_listener kSeatListener{
    .capabilities =
        [](void* data, wl_seat* seat, uint32_t capabilities) {
            auto& r = *static_cast<Recorder*>(data);
            if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) || r.pointer) return;
            r.pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(r.pointer, &kPointerListener, &r);
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const xdg_wm_base_listener kWmBaseListener{
    .ping = [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_toplevel_listener kToplevelListener{
    .configure =
        [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
            auto& r = *static_cast<Recorder*>(data);
            if (width > 0 && height > 0) {
                r.width = width;
                r.height = height;
            }
        },
    .close = [](void*, xdg_toplevel*) {},
    .configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const xdg_surface_listener kSurfaceListener{
    .configure =
        [](void* data, xdg_surface* surface, uint32_t serial) {
            auto& r = *static_cast<Recorder*>(data);
            xdg_surface_ack_configure(surface, serial);
            // The first configure leaves the size to the client: a small
            // window maps, and the compositor then makes it fullscreen.
            const bool sized = r.width > 0 && r.height > 0;
            const int32_t width = sized ? r.width : 64, height = sized ? r.height : 64;
            if (r.buffer) wl_buffer_destroy(r.buffer);
            r.buffer = filledBuffer(r.shm, width, height, r.colour, r.quadrants);
            wl_surface_attach(r.surface, r.buffer, 0, 0);
            wl_surface_damage(r.surface, 0, 0, width, height);
            wl_surface_commit(r.surface);
            if (sized && !r.ready) say("ready %d %d", width, height);
            r.ready = r.ready || sized;
        },
};

const wl_registry_listener kRegistryListener{
    .global =
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            auto& r = *static_cast<Recorder*>(data);
            const std::string_view kind(interface);
            if (kind == wl_compositor_interface.name)
                r.compositor =
                    static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (kind == wl_shm_interface.name)
                r.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (kind == wl_seat_interface.name && !r.seat)
                r.seat = static_cast<wl_seat*>(
                    wl_registry_bind(registry, name, &wl_seat_interface, version < 7 ? version : 7));
            else if (kind == xdg_wm_base_interface.name)
                r.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return 1;
    Recorder r;
    if (argc > 1 && std::string_view(argv[1]) == "quadrants")
        r.quadrants = true;
    else if (argc > 1)
        r.colour = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 16));
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &r);
    wl_display_roundtrip(display);
    if (!r.compositor || !r.shm || !r.seat || !r.wmBase) return 1;
    xdg_wm_base_add_listener(r.wmBase, &kWmBaseListener, &r);
    wl_seat_add_listener(r.seat, &kSeatListener, &r);
    r.surface = wl_compositor_create_surface(r.compositor);
    r.shellSurface = xdg_wm_base_get_xdg_surface(r.wmBase, r.surface);
    xdg_surface_add_listener(r.shellSurface, &kSurfaceListener, &r);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(r.shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &r);
    xdg_toplevel_set_app_id(toplevel, "kestrim-recorder");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(r.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
