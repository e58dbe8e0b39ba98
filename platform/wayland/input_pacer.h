#pragma once

#include "core/clock.h"
#include "platform/wayland/wayland_connection.h"

namespace kestrim::wayland {

// Keeps the agent's input at a pace applications can follow. The compositor
// passes each event on to the focused application as it comes, and
// disconnects an application whose socket fills up, so a long text or a
// burst of moves must not outrun the slowest reader: events go out in
// batches, each taken in by the compositor before the next, and no faster
// than kEventsPerSecond (at most 1,600 characters a second of text).
//
// Threads: every call is made with the connection's lock held; a call that
// waits releases it meanwhile, so callers look again at what may have
// changed (the input finished) once it returns.
class InputPacer {
public:
    static constexpr int kEventsPerBatch = 64;
    static constexpr double kEventsPerSecond = 3200;

    InputPacer(Connection& connection, Clock& clock) : connection_(connection), clock_(clock) {}

    // `count` more events were queued, not yet flushed; may wait, the lock
    // released, before returning (the events then leave after the wait).
    void sent(int count);
    // Holds the next event back until `time`, as sent() waits.
    void notBefore(double time) { notBefore_ = time; }

private:
    Connection& connection_;
    Clock& clock_;
    void sleepUntil(double time);

    int inBatch_ = 0;
    double notBefore_ = 0;
    double batchStartedAt_ = 0;
};

}  // namespace kestrim::wayland
