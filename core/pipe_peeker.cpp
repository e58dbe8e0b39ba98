#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/blocking_io.h"
#include "core/look_ahead_source.h"

namespace kestrim {
namespace {

// tee(2) copies what waits in the input pipe into a private mirror pipe
// without consuming it; reading the mirror then shows those bytes. The
// mirror is emptied on every peek, so each tee starts from an empty mirror
// and copies the input's front afresh.
class PipePeeker final : public Peeker {
public:
    PipePeeker(int input, int mirrorRead, int mirrorWrite)
        : input_(input), mirrorRead_(mirrorRead), mirrorWrite_(mirrorWrite) {}
    ~PipePeeker() override {
        close(mirrorRead_);
        close(mirrorWrite_);
    }
    PipePeeker(const PipePeeker&) = delete;
    PipePeeker& operator=(const PipePeeker&) = delete;

    ssize_t peek(uint8_t* data, size_t size) override {
        // The mirror is empty: only an empty non-blocking input fails tee with EAGAIN.
        const ssize_t copied = blockingIo(input_, POLLIN, [&] { return tee(input_, mirrorWrite_, size, 0); });
        if (copied <= 0) return copied;
        size_t done = 0;
        while (done < static_cast<size_t>(copied)) {
            const ssize_t n = read(mirrorRead_, data + done, static_cast<size_t>(copied) - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The mirror does not hold what tee said it copied. Its
                // leftovers cannot mislead anyone: the caller gives up on
                // looking ahead for good.
                if (n == 0) errno = EIO;
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        return copied;
    }

private:
    int input_;
    int mirrorRead_;
    int mirrorWrite_;
};

}  // namespace

std::unique_ptr<Peeker> makePipePeeker(int fd) {
    int mirror[2];
    if (pipe2(mirror, O_CLOEXEC) != 0) return nullptr;
    // Only the mirror's read end is non-blocking: it never waits for bytes
    // tee did not put there. The write end stays blocking, so tee still
    // waits on an empty input.
    if (fcntl(mirror[0], F_SETFL, O_NONBLOCK) != 0) {
        close(mirror[0]);
        close(mirror[1]);
        return nullptr;
    }
    return std::make_unique<PipePeeker>(fd, mirror[0], mirror[1]);
}

}  // namespace kestrim
