#pragma once

// A Mac has no <malloc.h>, nor glibc's tuning of its allocator.
#error "<malloc.h> is Linux's: a Mac has no such header"
