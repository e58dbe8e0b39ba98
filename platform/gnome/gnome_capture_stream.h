#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

#include "core/clock.h"
#include "platform/gnome/mutter_session.h"
#include "platform/gnome/pointer_position.h"
#include "platform/linux/grab_stream.h"

namespace kestrim::gnome {

class ScreenCastConsumer;

// One stream of the primary monitor, from the remote-desktop session's
// screen cast. A grab thread of its own drives a PipeWire consumer of the
// stream's node: each new frame mutter sends is scaled to the configured
// size and handed to the output once the output has finished the sample
// before, paced as SampleHandoff paces (a frame that comes meanwhile
// replaces the one waiting). mutter sends frames only when the screen
// changed and tells no damage, so the band encoder's own comparison finds
// what changed. Where mutter shows the pointer goes to PointerPosition, which
// the frame pipeline asks for each sample's.
//
// A still screen sends nothing: a sample request is answered with the last
// frame mutter sent, which is then the screen as it is, scaled anew. So the
// frame rate mutter is asked for stays the most the agent streams: a new
// one would make mutter renegotiate the stream's buffers, dropping the last
// frame with them, and send no other until the screen changes. The frame
// pipeline keeps to the stream's own rate.
//
// Threads: as GrabStream's.
class GnomeCaptureStream final : public linux_common::GrabStream {
public:
    GnomeCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                       const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate,
                       MutterSession& session, PointerPosition& pointer);
    ~GnomeCaptureStream() override;

    bool samplesOnRequest() const override { return true; }
    void requestSample() override;

private:
    std::optional<CaptureError> launch(const StreamConfiguration& configuration) override;
    // The grab thread: connects to `node`, tells `opened` how that went,
    // then serves the stream.
    void run(uint32_t node, const RemoteDesktopSession::Monitor& monitor,
             std::promise<std::optional<CaptureError>>& opened);
    void serve(ScreenCastConsumer& consumer, const RemoteDesktopSession::Monitor& monitor);
    void deliverFrame(const ImageView& frame, const StreamConfiguration& configuration);

    MutterSession& session_;
    PointerPosition& pointer_;
    SystemClock clock_;
    std::atomic<bool> sampleRequested_{false};
};

}  // namespace kestrim::gnome
