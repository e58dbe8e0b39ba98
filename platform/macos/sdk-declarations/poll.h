#pragma once

// This host's header, less what only Linux has in it: a Mac's lacks these,
// so the Mac compile check refuses them.
#include_next <poll.h>

#pragma clang poison ppoll
