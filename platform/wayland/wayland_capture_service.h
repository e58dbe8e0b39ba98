#pragma once

#include <memory>

#include "core/serial_queue.h"
#include "platform/capture_service.h"

namespace kestrim::wayland {

// Screen capture of a wlroots desktop through screen copy: the outputs are
// the displays, sized in buffer pixels; each stream copies its output whole.
//
// Threads: as CaptureService's. Every completion and stop notice runs on the
// service's one capture thread; each running stream has a grab thread of its
// own; samples go to the queue each output names.
class WaylandCaptureService final : public CaptureService {
public:
    WaylandCaptureService();

    void requestShareableContent(ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                std::weak_ptr<CaptureStreamDelegate> delegate) override;

private:
    const std::shared_ptr<SerialQueue> captureThread_;
};

}  // namespace kestrim::wayland
