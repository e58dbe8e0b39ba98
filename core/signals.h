#pragma once

#include <functional>

namespace kestrim {

// First thing at startup, before any thread exists: SIGPIPE is ignored for
// good (a closed standard output then fails a write with EPIPE), and SIGTERM
// and SIGINT are ignored and blocked, so every thread started later inherits
// the block and only the watcher ever takes them.
void ignoreSignalsUntilWatched();

// Discards a SIGTERM or SIGINT that arrived before now, then starts the one
// thread that waits for them and runs `onSignal` there. `onSignal` ends the
// process.
void watchTerminationSignals(std::function<void()> onSignal);

}  // namespace kestrim
