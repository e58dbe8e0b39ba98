#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrim {

// Turns the bytes of standard input into command lines, never taking a byte
// beyond the current line's line feed (a parent may hand the rest of its
// input to another reader once the agent has ended).
//
// Threads: the main thread only.
class CommandReader {
public:
    // Reads up to `size` bytes; returns the count, 0 at end of file, or -1 with errno.
    using ReadFn = std::function<ssize_t(uint8_t* data, size_t size)>;

    CommandReader(ReadFn read, size_t maxLineBytes);

    // One line without its line feed (carriage returns dropped, cut to the
    // line limit; the empty string when not valid UTF-8), or nothing at end
    // of input.
    std::optional<std::string> readCommandLine();

    static ReadFn readFromFd(int fd);

private:
    ReadFn read_;
    size_t maxLineBytes_;
};

}  // namespace kestrim
