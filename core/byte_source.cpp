#include "core/byte_source.h"

#include <unistd.h>

#include <utility>

#include "core/blocking_io.h"

namespace kestrim {

ByteSource::ByteSource(ReadFn read) : read_(std::move(read)) {}

ssize_t ByteSource::take(uint8_t* data, size_t) { return read_(data, 1); }

ReadFn readFromFd(int fd) {
    return [fd](uint8_t* data, size_t size) {
        return blockingIo(fd, POLLIN, [&] { return ::read(fd, data, size); });
    };
}

}  // namespace kestrim
