#include <unistd.h>

#include "core/look_ahead_source.h"

namespace kestrim {
namespace {

// pread leaves the file offset where it is, so the offset only ever moves
// with what is taken and stands just after a line feed whenever the agent
// may end. (A read followed by a seek back would leave it too far in between.)
class FilePeeker final : public Peeker {
public:
    explicit FilePeeker(int fd) : fd_(fd) {}

    ssize_t peek(uint8_t* data, size_t size) override {
        // Asked afresh each time: the offset belongs to the open file, which
        // the parent shares.
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at < 0) return -1;
        return pread(fd_, data, size, at);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Peeker> makeFilePeeker(int fd) { return std::make_unique<FilePeeker>(fd); }

}  // namespace kestrim
