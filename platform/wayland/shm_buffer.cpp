#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kestrim::wayland {

bool ShmBuffer::prepare(wl_shm* shm, const ShmFormat& format) {
    if (buffer_ && format_ == format) return true;
    release();
    if (!shm || format.width <= 0 || format.height <= 0 || format.stride < format.width * 4) return false;
    const size_t size = static_cast<size_t>(format.stride) * static_cast<size_t>(format.height);
    const int fd = memfd_create("kestrim-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, format.width, format.height, format.stride, format.format);
    wl_shm_pool_destroy(pool);
    close(fd);
    pixels_ = static_cast<uint8_t*>(pixels);
    size_ = size;
    format_ = format;
    return true;
}

void ShmBuffer::release() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pixels_) munmap(pixels_, size_);
    buffer_ = nullptr;
    pixels_ = nullptr;
    size_ = 0;
    format_ = {};
}

}  // namespace kestrim::wayland
