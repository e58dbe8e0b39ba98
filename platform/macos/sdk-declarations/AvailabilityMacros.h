#pragma once

// The oldest macOS the code is built for, numbered as Apple's macros number
// releases (120300 for 12.3).
#define MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
