#pragma once

// This host's header, less what only Linux has in it: a Mac's lacks these,
// so the Mac compile check refuses them.
#include_next <fcntl.h>

#undef F_GETPIPE_SZ
#undef F_SETPIPE_SZ
#undef O_PATH
#undef O_TMPFILE
#pragma clang poison tee splice vmsplice F_GETPIPE_SZ F_SETPIPE_SZ O_PATH O_TMPFILE
