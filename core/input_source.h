#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrim {

// Reads up to `size` bytes; returns the count, 0 at end of file, or -1 with errno.
using ReadFn = std::function<ssize_t(uint8_t* data, size_t size)>;

// Where command bytes come from. Whatever it reads, it never takes a byte
// past the first line feed still waiting: a parent may hand the rest of its
// input to another reader once the agent has ended, and the agent may end at
// any moment (a termination signal ends it from another thread).
//
// Threads: one thread at a time (the main thread in the agent).
class InputSource {
public:
    virtual ~InputSource() = default;

    // Takes at least one and at most `size` bytes (`size` > 0) from the front
    // of the input, stopping after the first line feed: when one is taken it
    // is the last byte returned. Blocks until a byte or the end of the input
    // is there. Returns the count, 0 at end of input, or -1 with errno set;
    // EINTR means nothing was taken and the call may be repeated.
    virtual ssize_t take(uint8_t* data, size_t size) = 0;
    // True when a whole further line is known to be waiting already, so that
    // the next take will not block. False when that is not known.
    virtual bool lineWaiting() const { return false; }
};

// The input behind `fd`, read with the cheapest look-ahead its kind of file
// allows (pipe, stream socket or regular file, chosen once here from fstat)
// and one byte per read for anything else. A look-ahead the system refuses
// gives way to one byte per read without losing or repeating a byte.
std::unique_ptr<InputSource> openInputSource(int fd);

}  // namespace kestrim
