#pragma once

#include <memory>
#include <vector>

#include "core/input_source.h"

namespace kestrim {

// Shows the bytes waiting at the front of an input without taking them.
//
// Threads: the thread that owns its LookAheadSource.
class Peeker {
public:
    virtual ~Peeker() = default;

    // Copies up to `size` of the bytes waiting at the front of the input into
    // `data`, leaving them all in the input. Blocks until a byte or the end of
    // the input is there. Returns the count, 0 at end of input, or -1 with
    // errno set (EINTR: nothing changed, ask again; anything else: this kind
    // of look-ahead is refused).
    virtual ssize_t peek(uint8_t* data, size_t size) = 0;
};

// Looks ahead with a Peeker, then takes exactly through the next line feed
// with one read. What was peeked but not yet taken is kept, so a burst of
// short lines costs one read each plus one look-ahead per burst.
//
// The peeker is asked only when nothing peeked is left: every peeker shows
// the front of the input, so earlier copies are never seen twice. When the
// peeker is refused, the source reads one byte at a time from then on;
// nothing had been taken by the look-ahead, so no byte is lost or repeated.
class LookAheadSource final : public InputSource {
public:
    // `read` takes bytes from the same input `peeker` looks into.
    LookAheadSource(ReadFn read, std::unique_ptr<Peeker> peeker);

    ssize_t take(uint8_t* data, size_t size) override;
    bool lineWaiting() const override;

    static constexpr size_t kLookAheadBytes = 65536;

private:
    ReadFn read_;
    std::unique_ptr<Peeker> peeker_;  // null once refused
    std::vector<uint8_t> ahead_;      // [aheadBegin_, aheadEnd_) still waiting in the input
    size_t aheadBegin_ = 0;
    size_t aheadEnd_ = 0;
};

// The look-ahead of each kind of input. Each returns null when it cannot be
// set up for `fd`.
std::unique_ptr<Peeker> makePipePeeker(int fd);    // tee(2) into a private mirror pipe
std::unique_ptr<Peeker> makeSocketPeeker(int fd);  // recv with MSG_PEEK; stream sockets only
std::unique_ptr<Peeker> makeFilePeeker(int fd);    // pread at the current offset

}  // namespace kestrim
