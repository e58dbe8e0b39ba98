#pragma once

#include <functional>

namespace kestrim {

// Runs `work` once, away from the calling thread, for as long as it takes:
// it may never return. The build picks where: a thread of its own, or on
// macOS one work item on the global dispatch queue of user-interactive
// quality of service. Nothing waits for it or stops it; it ends with the
// process.
void startLongRunningWork(std::function<void()> work);

}  // namespace kestrim
