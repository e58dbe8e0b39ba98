#pragma once

#include <macos_availability.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

// The Objective-C basics.
#if defined(__aarch64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES __objc_yes
#define NO __objc_no
#define nil nullptr

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;

@protocol NSObject
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject> {
    Class isa;
}
+ (instancetype)alloc;
+ (instancetype)new;
- (instancetype)init;
@end

@protocol NSCopying
@end

typedef struct {
    unsigned long state;
    id __unsafe_unretained* itemsPtr;
    unsigned long* mutationsPtr;
    unsigned long extra[5];
} NSFastEnumerationState;

@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained[])buffer
                                    count:(NSUInteger)len;
@end

// Data and strings.
MACOS_INTRODUCED(10.0)
@interface NSData : NSObject
@property(readonly) const void* bytes;
@property(readonly) NSUInteger length;
@end

MACOS_INTRODUCED(10.0)
@interface NSMutableData : NSData
@property NSUInteger length;
@end

typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

MACOS_INTRODUCED(10.0)
@interface NSString : NSObject <NSCopying>
- (instancetype)initWithBytes:(const void*)bytes length:(NSUInteger)len encoding:(NSStringEncoding)encoding;
- (NSData*)dataUsingEncoding:(NSStringEncoding)encoding allowLossyConversion:(BOOL)lossy;
@property(readonly) const char* UTF8String;
- (BOOL)isEqualToString:(NSString*)aString;
@end

// Collections and numbers, as the literals @[], @{} and @() build them.
MACOS_INTRODUCED(10.0)
@interface NSArray<ObjectType> : NSObject <NSFastEnumeration>
+ (instancetype)arrayWithObjects:(const ObjectType[])objects count:(NSUInteger)cnt;
@property(readonly) ObjectType firstObject MACOS_INTRODUCED(10.6);
@end

MACOS_INTRODUCED(10.0)
@interface NSDictionary<KeyType, ObjectType> : NSObject
+ (instancetype)dictionaryWithObjects:(const ObjectType[])objects
                              forKeys:(const id<NSCopying>[])keys
                                count:(NSUInteger)cnt;
- (ObjectType)objectForKey:(KeyType)aKey;
@end

MACOS_INTRODUCED(10.0)
@interface NSNumber : NSObject
+ (NSNumber*)numberWithBool:(BOOL)value;
+ (NSNumber*)numberWithDouble:(double)value;
@property(readonly) NSInteger integerValue MACOS_INTRODUCED(10.5);
@property(readonly) unsigned long long unsignedLongLongValue;
@end

typedef NSString* NSErrorDomain;

MACOS_INTRODUCED(10.3)
@interface NSError : NSObject
@property(readonly) NSErrorDomain domain;
@property(readonly) NSInteger code;
@property(readonly) NSString* localizedDescription;
@end

MACOS_INTRODUCED(10.0)
@interface NSThread : NSObject
+ (void)sleepForTimeInterval:(NSTimeInterval)ti MACOS_INTRODUCED(10.5);
@end
