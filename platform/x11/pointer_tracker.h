#pragma once

#include <cstdint>
#include <optional>

namespace kestrim::x11 {

struct RootPoint {
    int x = 0;
    int y = 0;
    bool operator==(const RootPoint&) const = default;
};

// Where the X pointer is, known without asking the server while the agent's
// own moves follow each other closely. Asking costs a round trip per relative
// move, most of the time such a move takes. So the agent takes its last move
// for the position, and keeps one pointer query in flight behind its moves,
// nobody waiting for it: its answer, read whenever it has come, says whether
// the move before it landed where it was sent. A move that did not (a grab
// confined the pointer, say) makes the position unknown until the server is
// asked again. Whatever the answers, a position is vouched for only
// `trustFor` seconds after the agent's last move or query, so a pointer moved
// by hand or by another client between commands not sent in one burst is
// always seen.
//
// Threads: none of its own; its owner guards it.
class PointerTracker {
public:
    explicit PointerTracker(double trustFor) : trustFor_(trustFor) {}

    // The position, if it is vouched for at `now`.
    std::optional<RootPoint> known(double now) const;
    // A query answered `at` by the server, at `now`.
    void observed(RootPoint at, double now);
    // A move to `to` was posted at `now`.
    void moved(RootPoint to, double now);

    // True when no query is in flight and a move has been made since the last
    // one: the next query should follow.
    bool wantsCheck() const { return !check_ && unchecked_; }
    // The query `request` was sent right after the last move.
    void checkSent(uint64_t request);
    // The query in flight, if any.
    std::optional<uint64_t> checkInFlight() const;
    // Its answer: the pointer was at `at` (nullopt: the query failed).
    void checked(std::optional<RootPoint> at);

    // Something other than a move changed what a position means (the
    // screen's layout, say).
    void forget() { known_.reset(); }

private:
    struct Check {
        uint64_t request;
        RootPoint expected;
    };

    double trustFor_;
    std::optional<RootPoint> known_;
    double knownAt_ = 0;
    RootPoint lastMove_;
    bool unchecked_ = false;  // a move made since the last query was sent
    std::optional<Check> check_;
};

}  // namespace kestrim::x11
