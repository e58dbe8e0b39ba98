#pragma once

#include <stdbool.h>
#include <stdint.h>

typedef unsigned char Boolean;
typedef uint16_t UniChar;
typedef unsigned long UniCharCount;
typedef const void* CFTypeRef;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

void CFRelease(CFTypeRef cf);
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
