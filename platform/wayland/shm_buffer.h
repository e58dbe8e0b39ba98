#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace kestrim::wayland {

struct ShmFormat {
    uint32_t format = 0;  // wl_shm's
    int32_t width = 0, height = 0, stride = 0;
    bool operator==(const ShmFormat&) const = default;
};

// A wl_buffer in shared memory the agent can read, for the compositor to copy into.
//
// Threads: none of its own; its owner guards it with the connection's lock.
class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer() { release(); }
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // A buffer of `format`, kept when it already is one. False when none can be made.
    bool prepare(wl_shm* shm, const ShmFormat& format);
    void release();

    wl_buffer* buffer() const { return buffer_; }
    const uint8_t* pixels() const { return pixels_; }
    const ShmFormat& format() const { return format_; }

private:
    ShmFormat format_;
    wl_buffer* buffer_ = nullptr;
    uint8_t* pixels_ = nullptr;
    size_t size_ = 0;
};

}  // namespace kestrim::wayland
