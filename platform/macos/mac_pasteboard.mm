#include "platform/macos/mac_pasteboard.h"

#import <AppKit/AppKit.h>

namespace kestrim::macos {

bool MacPasteboard::clear() {
    @autoreleasepool {
        @try {
            [[NSPasteboard generalPasteboard] clearContents];
            return true;
        } @catch (id) {
            return false;
        }
    }
}

bool MacPasteboard::writeText(std::string_view utf8) {
    @autoreleasepool {
        NSString* text = [[NSString alloc] initWithBytes:utf8.data() length:utf8.size() encoding:NSUTF8StringEncoding];
        if (!text) return false;
        @try {
            // False when another application took the pasteboard over since it was cleared.
            return [[NSPasteboard generalPasteboard] setString:text forType:NSPasteboardTypeString];
        } @catch (id) {
            return false;
        }
    }
}

// The whole text: the caller makes the cut, which a conversion of only the
// first bytes could not make at the same place.
std::optional<std::string> MacPasteboard::readText(size_t) {
    @autoreleasepool {
        NSString* text = nil;
        @try {
            text = [[NSPasteboard generalPasteboard] stringForType:NSPasteboardTypeString];
        } @catch (id) {
            return std::nullopt;
        }
        if (!text) return std::nullopt;
        // Lossy, so that a lone UTF-16 surrogate becomes a replacement rather
        // than costing the whole text.
        NSData* utf8 = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
        if (!utf8) return std::nullopt;
        return std::string(static_cast<const char*>(utf8.bytes), utf8.length);
    }
}

}  // namespace kestrim::macos
