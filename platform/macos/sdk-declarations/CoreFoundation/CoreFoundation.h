#pragma once

#include <macos_availability.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef unsigned char Boolean;
typedef uint16_t UniChar;
typedef unsigned long UniCharCount;
typedef uint32_t FourCharCode;
typedef FourCharCode OSType;
typedef const void* CFTypeRef;
typedef double Float64;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFData* CFMutableDataRef;

void CFRelease(CFTypeRef cf) MACOS_INTRODUCED(10.0);
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) MACOS_INTRODUCED(10.0);
