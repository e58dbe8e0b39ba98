#pragma once

#include "core/daemon_state.h"
#include "platform/desktop.h"

namespace kestrim {

// Releases every held mouse button, then every held key (with no modifier
// flag), at the pointer's position, and leaves both sets empty even where an event cannot
// be created. Two overlapping calls never release the same entry twice.
//
// Threads: any thread (RELEASE_ALL and the end of input on the main thread,
// the signal watcher, a failing output write). Takes only the daemon state's
// lock, and only while taking the sets.
void releaseAllInput(DaemonState& state, Desktop& desktop);

}  // namespace kestrim
