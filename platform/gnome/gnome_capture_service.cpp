#include "platform/gnome/gnome_capture_service.h"

#include "platform/gnome/gnome_capture_stream.h"

namespace kestrim::gnome {

GnomeCaptureService::GnomeCaptureService(MutterSession& session, PointerPosition& pointer)
    : session_(session), pointer_(pointer), captureThread_(std::make_shared<SerialQueue>()) {}

void GnomeCaptureService::requestShareableContent(ContentCompletion completion) {
    captureThread_->async([this, completion = std::move(completion)] {
        const auto running = session_.open();
        if (!running) {
            completion(std::nullopt, CaptureError{"mutter gave no remote-desktop session"});
            return;
        }
        const auto& monitor = running->monitor;
        completion(ShareableContent{{CaptureDisplay{displayIdOf(monitor.connector), monitor.width, monitor.height}}},
                   std::nullopt);
    });
}

std::shared_ptr<CaptureStream> GnomeCaptureService::createStream(const ContentFilter& filter,
                                                                 const StreamConfiguration& configuration,
                                                                 std::weak_ptr<CaptureStreamDelegate> delegate) {
    return std::make_shared<GnomeCaptureStream>(captureThread_, filter.display.id, configuration, std::move(delegate),
                                                session_, pointer_);
}

}  // namespace kestrim::gnome
