#pragma once

#include <macos_availability.h>
#include <Foundation/Foundation.h>

typedef NSString* NSPasteboardType;
extern NSPasteboardType const NSPasteboardTypeString MACOS_INTRODUCED(10.6);

@interface NSPasteboard : NSObject
+ (NSPasteboard*)generalPasteboard MACOS_INTRODUCED(10.0);
- (NSInteger)clearContents MACOS_INTRODUCED(10.6);
- (BOOL)setString:(NSString*)string forType:(NSPasteboardType)dataType MACOS_INTRODUCED(10.0);
- (NSString*)stringForType:(NSPasteboardType)dataType MACOS_INTRODUCED(10.0);
@end
