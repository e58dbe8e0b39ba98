#include "core/long_running_work.h"

#include <dispatch/dispatch.h>

namespace kestrim {

// The work holds one thread of the global queue for good and never returns
// to the queue's autorelease pool: whatever it calls that makes
// Objective-C objects drains a pool of its own.
void startLongRunningWork(std::function<void()> work) {
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INTERACTIVE, 0), ^{
        work();
    });
}

}  // namespace kestrim
