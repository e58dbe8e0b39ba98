#include "core/output_channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/blocking_io.h"

namespace kestrim {

OutputChannel::OutputChannel(WriteFn write, BrokenOutputFn onBrokenOutput)
    : write_(std::move(write)), onBrokenOutput_(std::move(onBrokenOutput)) {}

OutputChannel::WriteFn OutputChannel::writeToFd(int fd) {
    return [fd](const uint8_t* data, size_t size) {
        return blockingIo(fd, POLLOUT, [&] { return ::write(fd, data, size); });
    };
}

void OutputChannel::sendPacket(Packet& packet) {
    outputLock_.lock();
    if (!writeAll(packet.framed())) {
        // The parent is gone. The lock stays held so that no other thread
        // starts a packet while the process ends.
        onBrokenOutput_();
        std::abort();  // the handler does not return
    }
    outputLock_.unlock();
}

void OutputChannel::sendPacket(std::span<const uint8_t> payload) {
    Packet packet(payload.size());
    packet.append(payload);
    sendPacket(packet);
}

void OutputChannel::sendText(std::string_view utf8) {
    Packet packet = textPacket(utf8);
    sendPacket(packet);
}

bool OutputChannel::writeAll(std::span<const uint8_t> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write_(bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace kestrim
