#include "bench/bare_capture_loop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <libyuv/scale_argb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrim::bench {
namespace {

bool writeAll(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void put16(uint8_t* at, int v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

}  // namespace

int runBareCaptureLoop(double scale, int fps) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const int outWidth = static_cast<int>(std::lround(width * scale)) & ~7;
    const int outHeight = static_cast<int>(std::lround(height * scale)) & ~1;

    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                    ZPixmap, nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    std::vector<uint8_t> scaled(static_cast<size_t>(outWidth) * outHeight * 4);
    tjhandle compressor = tjInitCompress();
    unsigned long capacity = tjBufSize(outWidth, outHeight, TJSAMP_420);
    unsigned char* jpeg = tjAlloc(static_cast<int>(capacity));
    std::vector<uint8_t> packet;

    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = 1000000000L / fps;
    for (;;) {
        XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image->data);
        int stride = image->bytes_per_line;
        if (outWidth != width || outHeight != height) {
            libyuv::ARGBScale(pixels, stride, width, height, scaled.data(), outWidth * 4, outWidth, outHeight,
                              libyuv::kFilterBilinear);
            pixels = scaled.data();
            stride = outWidth * 4;
        }
        unsigned long size = capacity;
        tjCompress2(compressor, pixels, outWidth, stride, outHeight, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 80,
                    TJFLAG_NOREALLOC);

        const uint32_t length = static_cast<uint32_t>(20 + size);
        packet.assign({0xAA, 0x55, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x41, 0x50, 0x01, 0x00});
        packet.resize(26, 0);
        put16(&packet[10], outWidth);
        put16(&packet[12], outHeight);
        put16(&packet[22], outWidth);
        put16(&packet[24], outHeight);
        packet.insert(packet.end(), jpeg, jpeg + size);
        if (!writeAll(packet.data(), packet.size())) break;

        next.tv_nsec += period;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) next = now;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return 0;
}

}  // namespace kestrim::bench
