#include "core/look_ahead_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrim {

LookAheadSource::LookAheadSource(ReadFn read, std::unique_ptr<Peeker> peeker)
    : read_(std::move(read)), peeker_(std::move(peeker)), ahead_(kLookAheadBytes) {}

ssize_t LookAheadSource::take(uint8_t* data, size_t size) {
    if (!peeker_) return read_(data, 1);
    if (aheadBegin_ == aheadEnd_) {
        const ssize_t peeked = peeker_->peek(ahead_.data(), ahead_.size());
        if (peeked < 0) {
            if (errno == EINTR) return -1;
            peeker_.reset();
            return read_(data, 1);
        }
        if (peeked == 0) return 0;
        aheadBegin_ = 0;
        aheadEnd_ = static_cast<size_t>(peeked);
    }
    const uint8_t* begin = ahead_.data() + aheadBegin_;
    const size_t waiting = aheadEnd_ - aheadBegin_;
    const auto* lineFeed = static_cast<const uint8_t*>(std::memchr(begin, '\n', waiting));
    const size_t throughLineFeed = lineFeed ? static_cast<size_t>(lineFeed - begin) + 1 : waiting;
    const ssize_t taken = read_(data, std::min(throughLineFeed, size));
    // A short read leaves the rest waiting, still in the look-ahead.
    if (taken > 0) aheadBegin_ += static_cast<size_t>(taken);
    return taken;
}

bool LookAheadSource::lineWaiting() const {
    return std::memchr(ahead_.data() + aheadBegin_, '\n', aheadEnd_ - aheadBegin_) != nullptr;
}

}  // namespace kestrim
