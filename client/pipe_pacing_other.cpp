#include "client/pipe_pacing.h"

namespace kestrim::client {

void holdOnePage(int) {}

}  // namespace kestrim::client
