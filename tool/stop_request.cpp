#include "tool/stop_request.h"

#include <pthread.h>

namespace kestrim::tool {

StopRequest::StopRequest() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
}

StopRequest::~StopRequest() {
    requested();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopRequest::requested() {
    for (;;) {
        sigset_t pending;
        sigpending(&pending);
        if (!sigismember(&pending, SIGINT) && !sigismember(&pending, SIGTERM)) return requested_;
        int taken = 0;
        sigwait(&signals_, &taken);  // one is pending: returns at once
        requested_ = true;
    }
}

}  // namespace kestrim::tool
