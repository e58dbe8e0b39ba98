#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreVideo/CoreVideo.h>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef uint32_t CMTimeFlags;
typedef int64_t CMTimeEpoch;
typedef struct {
    CMTimeValue value;
    CMTimeScale timescale;
    CMTimeFlags flags;
    CMTimeEpoch epoch;
} CMTime;

CMTime CMTimeMake(int64_t value, int32_t timescale) MACOS_INTRODUCED(10.7);
// NaN for an invalid or indefinite time, an infinity for an infinite one.
Float64 CMTimeGetSeconds(CMTime time) MACOS_INTRODUCED(10.7);
// A moment of mach_absolute_time as a time of the host time clock.
CMTime CMClockMakeHostTimeFromSystemUnits(uint64_t hostTime) MACOS_INTRODUCED(10.8);

typedef struct opaqueCMSampleBuffer* CMSampleBufferRef;

Boolean CMSampleBufferIsValid(CMSampleBufferRef sbuf) MACOS_INTRODUCED(10.7);
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef sbuf) MACOS_INTRODUCED(10.7);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef sbuf) MACOS_INTRODUCED(10.7);
// One dictionary of attachments a sample; null, when `createIfNecessary` is
// false, where there are none.
CFArrayRef CMSampleBufferGetSampleAttachmentsArray(CMSampleBufferRef sbuf, Boolean createIfNecessary) MACOS_INTRODUCED(10.7);
