#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <CoreMedia/CoreMedia.h>
#include <Foundation/Foundation.h>
#include <macos_availability.h>
#include <dispatch/dispatch.h>

MACOS_INTRODUCED(12.3)
@interface SCDisplay : NSObject
@property(readonly) CGDirectDisplayID displayID;
@property(readonly) NSInteger width;
@property(readonly) NSInteger height;
@end

MACOS_INTRODUCED(12.3)
@interface SCWindow : NSObject
@end

MACOS_INTRODUCED(12.3)
@interface SCShareableContent : NSObject
+ (void)getShareableContentExcludingDesktopWindows:(BOOL)excludeDesktopWindows
                               onScreenWindowsOnly:(BOOL)onScreenWindowsOnly
                                 completionHandler:(void (^)(SCShareableContent* shareableContent,
                                                             NSError* error))completionHandler;
@property(readonly) NSArray<SCDisplay*>* displays;
@end

MACOS_INTRODUCED(12.3)
@interface SCContentFilter : NSObject
- (instancetype)initWithDisplay:(SCDisplay*)display excludingWindows:(NSArray<SCWindow*>*)excluded;
@end

MACOS_INTRODUCED(12.3)
@interface SCStreamConfiguration : NSObject
@property size_t width;
@property size_t height;
@property CMTime minimumFrameInterval;
@property OSType pixelFormat;
@property BOOL showsCursor;
@property NSInteger queueDepth;
@end

typedef enum SCStreamOutputType : NSInteger {
    SCStreamOutputTypeScreen,
    SCStreamOutputTypeAudio MACOS_INTRODUCED(13.0),
} SCStreamOutputType MACOS_INTRODUCED(12.3);

// What a screen sample shows: its attachments carry it under
// SCStreamFrameInfoStatus, as an NSNumber.
typedef enum SCFrameStatus : NSInteger {
    SCFrameStatusComplete,
    SCFrameStatusIdle,
    SCFrameStatusBlank,
    SCFrameStatusSuspended,
    SCFrameStatusStarted,
    SCFrameStatusStopped,
} SCFrameStatus MACOS_INTRODUCED(12.3);

typedef NSString* SCStreamFrameInfo;
extern SCStreamFrameInfo const SCStreamFrameInfoStatus MACOS_INTRODUCED(12.3);
// When the window server showed the frame, in mach_absolute_time ticks, as an NSNumber.
extern SCStreamFrameInfo const SCStreamFrameInfoDisplayTime MACOS_INTRODUCED(12.3);

extern NSErrorDomain const SCStreamErrorDomain MACOS_INTRODUCED(12.3);
typedef enum SCStreamErrorCode : NSInteger {
    SCStreamErrorUserStopped = -3817,
} SCStreamErrorCode MACOS_INTRODUCED(12.3);

@class SCStream;

MACOS_INTRODUCED(12.3)
@protocol SCStreamOutput <NSObject>
@optional
- (void)stream:(SCStream*)stream didOutputSampleBuffer:(CMSampleBufferRef)sampleBuffer ofType:(SCStreamOutputType)type;
@end

MACOS_INTRODUCED(12.3)
@protocol SCStreamDelegate <NSObject>
@optional
- (void)stream:(SCStream*)stream didStopWithError:(NSError*)error;
@end

MACOS_INTRODUCED(12.3)
@interface SCStream : NSObject
- (instancetype)initWithFilter:(SCContentFilter*)contentFilter
                 configuration:(SCStreamConfiguration*)streamConfig
                      delegate:(id<SCStreamDelegate>)delegate;
- (BOOL)addStreamOutput:(id<SCStreamOutput>)output
                   type:(SCStreamOutputType)type
     sampleHandlerQueue:(dispatch_queue_t)sampleHandlerQueue
                  error:(NSError**)error;
- (void)startCaptureWithCompletionHandler:(void (^)(NSError* error))completionHandler;
- (void)updateConfiguration:(SCStreamConfiguration*)streamConfig completionHandler:(void (^)(NSError* error))completionHandler;
- (void)stopCaptureWithCompletionHandler:(void (^)(NSError* error))completionHandler;
@end
