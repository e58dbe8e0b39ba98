#pragma once

#include <memory>

#include "core/serial_queue.h"
#include "platform/capture_service.h"
#include "platform/gnome/mutter_session.h"
#include "platform/gnome/pointer_position.h"

namespace kestrim::gnome {

// Screen capture of a GNOME desktop through the remote-desktop session's
// screen cast: the primary monitor is the one display, sized in logical
// pixels. Asking for the displays opens a session when none runs, so a
// failed or lost session is tried again at each start.
//
// Threads: as CaptureService's. Every completion and stop notice runs on
// the service's one capture thread; each running stream has a grab thread
// of its own.
class GnomeCaptureService final : public CaptureService {
public:
    GnomeCaptureService(MutterSession& session, PointerPosition& pointer);

    void requestShareableContent(ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                std::weak_ptr<CaptureStreamDelegate> delegate) override;

private:
    MutterSession& session_;
    PointerPosition& pointer_;
    const std::shared_ptr<SerialQueue> captureThread_;
};

}  // namespace kestrim::gnome
