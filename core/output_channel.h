#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <span>
#include <string_view>

#include "core/packet.h"

namespace kestrim {

// The one way out to the parent: whole packets on standard output.
//
// Threads: any thread may send. The channel's own lock (the output lock)
// is held for the whole write of one packet, so packets never interleave.
// Lock order: no other lock of the agent is held when sending: a send waits
// for as long as the parent does not read, and no way out may wait for it.
// The broken-output handler runs with the output lock held and takes only
// locks that are never held across a send (the daemon state's, the input
// gate's, the desktop's).
class OutputChannel {
public:
    // Writes some of the bytes; returns the count written, or -1 with errno.
    using WriteFn = std::function<ssize_t(const uint8_t* data, size_t size)>;
    // Called once when a write fails; must not return (it ends the process).
    using BrokenOutputFn = std::function<void()>;

    OutputChannel(WriteFn write, BrokenOutputFn onBrokenOutput);

    // Returns only once the whole packet is written.
    void sendPacket(Packet& packet);
    void sendPacket(std::span<const uint8_t> payload);
    void sendText(std::string_view utf8);

    // Writes a standard output descriptor; on a non-blocking one it waits
    // for room as on a blocking one.
    static WriteFn writeToFd(int fd);

private:
    bool writeAll(std::span<const uint8_t> bytes);

    std::mutex outputLock_;
    WriteFn write_;
    BrokenOutputFn onBrokenOutput_;
};

}  // namespace kestrim
