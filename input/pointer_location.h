#pragma once

#include "platform/desktop.h"

namespace kestrim {

// Where the pointer is now; (0, 0) when the desktop cannot tell.
inline Point currentPointerLocation(Desktop& desktop) {
    return desktop.pointerLocation().value_or(Point{});
}

}  // namespace kestrim
