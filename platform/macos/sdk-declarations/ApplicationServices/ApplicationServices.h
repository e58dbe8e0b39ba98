#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

Boolean AXIsProcessTrusted(void) MACOS_INTRODUCED(10.4);
