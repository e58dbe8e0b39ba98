#pragma once

// This host's header, less what only Linux has in it: a Mac's lacks these,
// so the Mac compile check refuses them.
#include_next <signal.h>

#pragma clang poison sigtimedwait sigwaitinfo
