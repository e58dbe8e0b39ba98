#pragma once

#include "core/input_source.h"

namespace kestrim {

// One byte per read: the input that cannot be looked into (a terminal, a
// device), and the in-process tests' injected input.
class ByteSource final : public InputSource {
public:
    explicit ByteSource(ReadFn read);

    ssize_t take(uint8_t* data, size_t size) override;

private:
    ReadFn read_;
};

// POSIX read on `fd`; on a non-blocking descriptor it waits as on a blocking one.
ReadFn readFromFd(int fd);

}  // namespace kestrim
