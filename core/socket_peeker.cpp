#include <sys/socket.h>

#include "core/blocking_io.h"
#include "core/look_ahead_source.h"

namespace kestrim {
namespace {

class SocketPeeker final : public Peeker {
public:
    explicit SocketPeeker(int fd) : fd_(fd) {}

    ssize_t peek(uint8_t* data, size_t size) override {
        return blockingIo(fd_, POLLIN, [&] { return recv(fd_, data, size, MSG_PEEK); });
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Peeker> makeSocketPeeker(int fd) {
    // Only a byte stream can be taken in part: a read shorter than a datagram
    // or a sequenced packet throws the rest of it away.
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return nullptr;
    return std::make_unique<SocketPeeker>(fd);
}

}  // namespace kestrim
