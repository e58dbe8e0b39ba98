#include "core/clock.h"

#import <Foundation/Foundation.h>
#include <mach/mach_time.h>

namespace kestrim {
namespace {

// mach_absolute_time counts ticks that the timebase turns into nanoseconds.
// It never jumps when the wall clock is set, as CFAbsoluteTimeGetCurrent
// would, so throttles and timeouts cannot stall or burst.
double secondsPerTick() {
    mach_timebase_info_data_t timebase{};
    mach_timebase_info(&timebase);
    return static_cast<double>(timebase.numer) / static_cast<double>(timebase.denom) / 1e9;
}

}  // namespace

double SystemClock::now() const {
    static const double perTick = secondsPerTick();
    return static_cast<double>(mach_absolute_time()) * perTick;
}

void SystemClock::sleepFor(double seconds) {
    if (seconds > 0) [NSThread sleepForTimeInterval:seconds];
}

}  // namespace kestrim
