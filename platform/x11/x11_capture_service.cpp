#include "platform/x11/x11_capture_service.h"

#include "platform/x11/x11_capture_stream.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {

X11CaptureService::X11CaptureService() : captureThread_(std::make_shared<SerialQueue>()) {}

// A connection of its own for each request, so that a server that went away
// and came back is simply found again.
void X11CaptureService::requestShareableContent(ContentCompletion completion) {
    captureThread_->async([completion = std::move(completion)] {
        Connection connection;
        if (!connection.xcb()) {
            completion(std::nullopt, CaptureError{"no X display"});
            return;
        }
        ShareableContent content;
        {
            std::lock_guard guard(connection.lock());
            for (const Monitor& m : listMonitors(connection))
                content.displays.push_back(CaptureDisplay{m.id, m.width, m.height});
        }
        if (connection.lost()) {
            completion(std::nullopt, CaptureError{"the X connection was lost"});
            return;
        }
        completion(std::move(content), std::nullopt);
    });
}

std::shared_ptr<CaptureStream> X11CaptureService::createStream(const ContentFilter& filter,
                                                               const StreamConfiguration& configuration,
                                                               std::weak_ptr<CaptureStreamDelegate> delegate) {
    return std::make_shared<X11CaptureStream>(captureThread_, filter.display.id, configuration, std::move(delegate));
}

}  // namespace kestrim::x11
