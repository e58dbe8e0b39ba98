#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

typedef struct CGImageDestination* CGImageDestinationRef;

extern const CFStringRef kCGImageDestinationLossyCompressionQuality MACOS_INTRODUCED(10.4);

CGImageDestinationRef CGImageDestinationCreateWithData(CFMutableDataRef data, CFStringRef type, size_t count,
                                                       CFDictionaryRef options) MACOS_INTRODUCED(10.4);
void CGImageDestinationAddImage(CGImageDestinationRef idst, CGImageRef image, CFDictionaryRef properties) MACOS_INTRODUCED(10.4);
bool CGImageDestinationFinalize(CGImageDestinationRef idst) MACOS_INTRODUCED(10.4);
