#include <fcntl.h>
#include <unistd.h>

#include "agent/platform_choice.h"
#include "core/clock.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_jpeg_encoder.h"

namespace kestrim {

// The simulated desktop as a whole agent: a 1440x900 main display, both
// permissions granted, an empty pasteboard in memory, a capture service that
// starts every stream at once and delivers a frame only when a KEYFRAME asks
// for one (taken just after, stamped on the agent's clock). When descriptor 3 is
// open, each posted event is written there as one line, so a test driving the
// agent as a child process sees exactly what was posted and when.
std::unique_ptr<Platform> createPlatform() {
    auto desktop = std::make_unique<SimDesktop>();
    if (fcntl(3, F_GETFD) != -1) {
        desktop->observePosts([](const std::string& described) {
            const std::string line = described + "\n";
            [[maybe_unused]] const ssize_t n = ::write(3, line.data(), line.size());
        });
    }
    auto platform = std::make_unique<Platform>();
    platform->desktop = std::move(desktop);
    platform->pasteboard = std::make_unique<SimPasteboard>();
    auto capture = std::make_unique<SimCaptureService>();
    capture->completeAutomatically(true);
    static SystemClock clock;  // the same scale as the agent's own
    capture->answerSampleRequests(&clock);
    platform->captureService = std::move(capture);
    platform->jpegEncoder = std::make_unique<SimJpegEncoder>();
    return platform;
}

}  // namespace kestrim
