#include <fcntl.h>

#include "client/pipe_pacing.h"

namespace kestrim::client {

void holdOnePage(int pipeWriteEnd) {
    // A failure leaves the default size: the pacing is looser, nothing breaks.
    fcntl(pipeWriteEnd, F_SETPIPE_SZ, 4096);
}

}  // namespace kestrim::client
