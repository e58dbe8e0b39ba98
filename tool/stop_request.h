#pragma once

#include <signal.h>

namespace kestrim::tool {

// Ctrl+C (SIGINT) and SIGTERM as a request to stop rather than an end: while
// one of these lives, the two signals are held back from the calling thread,
// and the command asks whether one came and winds up what it writes (a
// video's index, say) before it returns. The agent started meanwhile gets
// the signals as usual: the client library starts it with none held back.
//
// Threads: the thread that made it; the tool's commands run on one.
class StopRequest {
public:
    StopRequest();
    // Takes a signal that came since the last question, then lets the two
    // through again.
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Whether Ctrl+C or SIGTERM came; once true, stays true.
    bool requested();

private:
    sigset_t signals_;
    sigset_t previous_;
    bool requested_ = false;
};

}  // namespace kestrim::tool
