#pragma once

// The macOS release that introduced a declaration, as Apple's documentation
// of the symbol gives it. Under an Apple target clang then rejects a call the
// deployment target cannot make (-Werror=unguarded-availability-new) unless
// an @available check guards it.
#define MACOS_INTRODUCED(version) __attribute__((availability(macos, introduced = version)))
