#pragma once

#include <Foundation/Foundation.h>

@interface UTType : NSObject
@property(readonly) NSString* identifier;
@end

extern UTType* const UTTypeJPEG;
