#pragma once

#include <memory>

#include "core/serial_queue.h"
#include "platform/capture_service.h"

namespace kestrim::x11 {

// Screen capture of the X11 desktop: the RandR monitors are the displays,
// each stream grabs its monitor's rectangle of the root window.
//
// Threads: as CaptureService's. Every completion and stop notice runs on the
// service's one capture thread; each running stream has a grab thread of its
// own; samples go to the queue each output names.
class X11CaptureService final : public CaptureService {
public:
    X11CaptureService();

    void requestShareableContent(ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                std::weak_ptr<CaptureStreamDelegate> delegate) override;

private:
    const std::shared_ptr<SerialQueue> captureThread_;
};

}  // namespace kestrim::x11
