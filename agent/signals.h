#pragma once

#include <signal.h>

#include <array>
#include <functional>

namespace kestrim {

// The signals that end the agent the orderly way: a parent stopping it
// (SIGTERM), an interrupt (SIGINT), a closed terminal or ended session
// (SIGHUP) and a quit key (SIGQUIT). Each would otherwise end the process
// with the keymap and held input as the agent left them.
inline constexpr std::array<int, 4> kTerminationSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// First thing at startup, before any thread exists: SIGPIPE is ignored for
// good (a closed standard output then fails a write with EPIPE), and the
// termination signals are ignored until they are watched. Where the watcher
// waits in sigwait (Linux) they are blocked as well, so every thread started
// later inherits the block and only the watcher ever takes them.
void ignoreSignalsUntilWatched();

// Discards a termination signal that arrived before now; from now on each one
// runs `onSignal`, which ends the process. The build picks the watcher: one
// thread of its own waiting in sigwait, or on macOS a dispatch signal source
// per signal on the global queue of default quality of service (the
// dispositions stay SIG_IGN: the sources see the signals all the same).
void watchTerminationSignals(std::function<void()> onSignal);

}  // namespace kestrim
