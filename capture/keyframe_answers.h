#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace kestrim {

// The numbered KEYFRAMEs not answered yet, each with the moment it was read.
// A frame answers every one read before its pixels were taken and carries
// the number of the last of them; a frame taken before a request never
// answers it, even when it goes out after it.
//
// Only so many wait at once: past that, the oldest is forgotten. They pile up
// only while no frame goes out (streaming off, a stalled parent), and then
// the first frame answers them all with the last number anyway.
//
// Threads: any. Its own lock is a leaf: nothing else is locked, sent or
// asked of the desktop while it is held.
class KeyframeAnswers {
public:
    static constexpr size_t kMaxWaiting = 64;

    // KEYFRAME|number, read at `askedAt` on the agent's clock.
    void ask(uint16_t number, double askedAt);
    // The number a frame whose pixels were taken at `takenAt` would carry: the
    // last one asked strictly before it, 0 when none was (or the moment is unknown).
    uint16_t answerFor(std::optional<double> takenAt) const;
    // The same, and those requests count as answered from now on.
    uint16_t take(std::optional<double> takenAt);

private:
    struct Request {
        uint16_t number;
        double askedAt;
    };
    // How many of the oldest requests were asked before `takenAt`.
    size_t askedBefore(std::optional<double> takenAt) const;

    mutable std::mutex lock_;
    std::deque<Request> waiting_;  // oldest first; asked at rising moments
};

}  // namespace kestrim
