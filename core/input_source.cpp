#include "core/input_source.h"

#include <sys/stat.h>

#include "core/byte_source.h"
#include "core/look_ahead_source.h"

namespace kestrim {
namespace {

std::unique_ptr<Peeker> peekerFor(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return nullptr;
    if (S_ISFIFO(info.st_mode)) return makePipePeeker(fd);
    if (S_ISSOCK(info.st_mode)) return makeSocketPeeker(fd);
    if (S_ISREG(info.st_mode)) return makeFilePeeker(fd);
    return nullptr;
}

}  // namespace

std::unique_ptr<InputSource> openInputSource(int fd) {
    if (auto peeker = peekerFor(fd)) return std::make_unique<LookAheadSource>(readFromFd(fd), std::move(peeker));
    return std::make_unique<ByteSource>(readFromFd(fd));
}

}  // namespace kestrim
