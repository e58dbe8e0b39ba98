#include "core/command_reader.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/unicode_text.h"

namespace kestrim {

CommandReader::CommandReader(ReadFn read, size_t maxLineBytes)
    : read_(std::move(read)), maxLineBytes_(maxLineBytes) {}

CommandReader::ReadFn CommandReader::readFromFd(int fd) {
    return [fd](uint8_t* data, size_t size) { return ::read(fd, data, size); };
}

std::optional<std::string> CommandReader::readCommandLine() {
    std::string line;
    for (;;) {
        uint8_t byte = 0;
        const ssize_t n = read_(&byte, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) {
            if (line.empty() || !unicode::isValidUtf8(line)) return std::nullopt;
            return line;
        }
        if (byte == '\r') continue;
        if (byte == '\n') {
            if (!unicode::isValidUtf8(line)) line.clear();
            return line;
        }
        if (line.size() < maxLineBytes_) line.push_back(static_cast<char>(byte));
    }
}

}  // namespace kestrim
