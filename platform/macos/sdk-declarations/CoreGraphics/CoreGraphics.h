#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>

typedef double CGFloat;
struct CGPoint {
    CGFloat x;
    CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
    CGFloat width;
    CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGRect CGRect;

CGPoint CGPointMake(CGFloat x, CGFloat y);
CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);

typedef uint32_t CGDirectDisplayID;
CGDirectDisplayID CGMainDisplayID(void) MACOS_INTRODUCED(10.0);
CGRect CGDisplayBounds(CGDirectDisplayID display) MACOS_INTRODUCED(10.0);

typedef struct CGDisplayMode* CGDisplayModeRef;
CGDisplayModeRef CGDisplayCopyDisplayMode(CGDirectDisplayID display) MACOS_INTRODUCED(10.6);
// In hertz; 0 where the display does not give one.
double CGDisplayModeGetRefreshRate(CGDisplayModeRef mode) MACOS_INTRODUCED(10.6);
void CGDisplayModeRelease(CGDisplayModeRef mode) MACOS_INTRODUCED(10.6);

typedef struct __CGEvent* CGEventRef;
typedef struct __CGEventSource* CGEventSourceRef;
typedef uint16_t CGKeyCode;

typedef uint32_t CGEventType;
enum {
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventLeftMouseDragged = 6,
    kCGEventRightMouseDragged = 7,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventOtherMouseDragged = 27,
};

typedef uint32_t CGMouseButton;
enum { kCGMouseButtonLeft = 0, kCGMouseButtonRight = 1, kCGMouseButtonCenter = 2 };

typedef uint64_t CGEventFlags;
enum : uint64_t {
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,
    kCGEventFlagMaskCommand = 0x00100000,
};

typedef uint32_t CGEventField;
enum { kCGMouseEventClickState = 1 };

typedef uint32_t CGScrollEventUnit;
enum { kCGScrollEventUnitPixel = 0, kCGScrollEventUnitLine = 1 };

typedef uint32_t CGEventTapLocation;
enum { kCGHIDEventTap = 0 };

CGEventRef CGEventCreate(CGEventSourceRef source) MACOS_INTRODUCED(10.4);
CGPoint CGEventGetLocation(CGEventRef event) MACOS_INTRODUCED(10.4);
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType, CGPoint mouseCursorPosition,
                                   CGMouseButton mouseButton) MACOS_INTRODUCED(10.4);
void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value) MACOS_INTRODUCED(10.4);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown) MACOS_INTRODUCED(10.4);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags) MACOS_INTRODUCED(10.4);
void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength, const UniChar* unicodeString) MACOS_INTRODUCED(10.4);
CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef source, CGScrollEventUnit units, uint32_t wheelCount,
                                          int32_t wheel1, int32_t wheel2, int32_t wheel3) MACOS_INTRODUCED(10.13);
void CGEventPost(CGEventTapLocation tap, CGEventRef event) MACOS_INTRODUCED(10.4);

bool CGPreflightScreenCaptureAccess(void) MACOS_INTRODUCED(10.15);

// Images, and the pieces that wrap pixels in memory as one.
typedef struct CGImage* CGImageRef;
typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

typedef uint32_t CGBitmapInfo;
enum : CGBitmapInfo { kCGBitmapByteOrder32Little = 2 << 12 };
typedef enum : uint32_t { kCGImageAlphaNoneSkipFirst = 6 } CGImageAlphaInfo;
typedef enum : int32_t { kCGRenderingIntentDefault = 0 } CGColorRenderingIntent;

extern const CFStringRef kCGColorSpaceSRGB MACOS_INTRODUCED(10.5);
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) MACOS_INTRODUCED(10.2);
void CGColorSpaceRelease(CGColorSpaceRef space) MACOS_INTRODUCED(10.0);
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) MACOS_INTRODUCED(10.0);
void CGDataProviderRelease(CGDataProviderRef provider) MACOS_INTRODUCED(10.0);
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) MACOS_INTRODUCED(10.0);
void CGImageRelease(CGImageRef image) MACOS_INTRODUCED(10.0);
