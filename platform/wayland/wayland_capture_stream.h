#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/grab_stream.h"

namespace kestrim::wayland {

class ScreencopySession;

// One stream of one output. A grab thread of its own, with its own
// connection, asks the compositor for a frame each time the output has
// finished the sample before: the first at once (and after each update),
// the others only once the output changed, so a still screen costs nothing.
// Each frame is scaled to the configured size and handed to the output's
// queue, paced as SampleHandoff paces; a frame asked for by a sample request
// is copied without waiting for a change and handed over at once.
//
// Threads: as GrabStream's.
class WaylandCaptureStream final : public linux_common::GrabStream {
public:
    WaylandCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                         const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);
    ~WaylandCaptureStream() override;

private:
    // The frame in flight: when it was asked of the compositor, and whether
    // for a sample request.
    struct Asked {
        double at = 0;
        bool forSample = false;
    };

    std::optional<CaptureError> launch(const StreamConfiguration& configuration) override;
    void run(ScreencopySession& session);
    void deliverFrame(const ScreencopySession& session, const StreamConfiguration& configuration,
                      const Asked& asked);
};

}  // namespace kestrim::wayland
