#pragma once

#include <macos_availability.h>
#include <Foundation/Foundation.h>

// Dispatch objects are Objective-C objects, so ARC keeps them alive.
@protocol OS_dispatch_object <NSObject>
@end
typedef NSObject<OS_dispatch_object>* dispatch_object_t;
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
@protocol OS_dispatch_queue_attr <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_queue_attr>* dispatch_queue_attr_t;
@protocol OS_dispatch_source <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_source>* dispatch_source_t;

typedef void (^dispatch_block_t)(void);

typedef enum : unsigned int {
    QOS_CLASS_USER_INTERACTIVE = 0x21,
    QOS_CLASS_DEFAULT = 0x15,
} qos_class_t;
typedef qos_class_t dispatch_qos_class_t;

#define DISPATCH_QUEUE_SERIAL nullptr

dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t attr,
                                                              dispatch_qos_class_t qos_class,
                                                              int relative_priority) MACOS_INTRODUCED(10.10);
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) MACOS_INTRODUCED(10.6);
dispatch_queue_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags) MACOS_INTRODUCED(10.6);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) MACOS_INTRODUCED(10.6);
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) MACOS_INTRODUCED(10.6);

typedef const struct dispatch_source_type_s* dispatch_source_type_t;
extern const dispatch_source_type_t DISPATCH_SOURCE_TYPE_SIGNAL MACOS_INTRODUCED(10.6);
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, uintptr_t mask,
                                         dispatch_queue_t queue) MACOS_INTRODUCED(10.6);
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler) MACOS_INTRODUCED(10.6);
void dispatch_resume(dispatch_object_t object) MACOS_INTRODUCED(10.6);
