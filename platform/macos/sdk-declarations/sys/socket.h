#pragma once

// This host's header, less what only Linux has in it: a Mac's lacks these,
// so the Mac compile check refuses them.
#include_next <sys/socket.h>

#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK
#undef MSG_NOSIGNAL
#pragma clang poison accept4 SOCK_CLOEXEC SOCK_NONBLOCK MSG_NOSIGNAL
