#pragma once

#include <macos_availability.h>
#include <Foundation/Foundation.h>

MACOS_INTRODUCED(11.0)
@interface UTType : NSObject
@property(readonly) NSString* identifier;
@end

extern UTType* const UTTypeJPEG MACOS_INTRODUCED(11.0);
