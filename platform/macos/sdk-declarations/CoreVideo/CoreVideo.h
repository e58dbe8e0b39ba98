#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>

typedef struct __CVBuffer* CVBufferRef;
typedef CVBufferRef CVImageBufferRef;
typedef CVImageBufferRef CVPixelBufferRef;

typedef int32_t CVReturn;
enum : CVReturn { kCVReturnSuccess = 0 };

typedef uint64_t CVOptionFlags;
typedef CVOptionFlags CVPixelBufferLockFlags;
enum : CVPixelBufferLockFlags { kCVPixelBufferLock_ReadOnly = 0x00000001 };

enum : OSType { kCVPixelFormatType_32BGRA = 0x42475241 };  // 'BGRA'

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef texture) MACOS_INTRODUCED(10.4);
void CVPixelBufferRelease(CVPixelBufferRef texture) MACOS_INTRODUCED(10.4);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef pixelBuffer) MACOS_INTRODUCED(10.4);
size_t CVPixelBufferGetWidth(CVPixelBufferRef pixelBuffer) MACOS_INTRODUCED(10.4);
size_t CVPixelBufferGetHeight(CVPixelBufferRef pixelBuffer) MACOS_INTRODUCED(10.4);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef pixelBuffer) MACOS_INTRODUCED(10.4);
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef pixelBuffer) MACOS_INTRODUCED(10.4);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags lockFlags) MACOS_INTRODUCED(10.4);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags unlockFlags) MACOS_INTRODUCED(10.4);
