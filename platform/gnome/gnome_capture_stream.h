#pragma once

#include <cstdint>
#include <future>
#include <memory>

#include "core/clock.h"
#include "platform/gnome/frame_moments.h"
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
// replaces the one waiting), stamped as frameTakenAt says. mutter sends
// frames only when the screen changed and tells no damage, so the band
// encoder's own comparison finds what changed. Where mutter shows the
// pointer goes to PointerPosition, which the frame pipeline asks for each
// sample's.
//
// A still screen sends nothing, so a sample request is answered at once
// with the last frame mutter sent, scaled anew, as it is stamped: the
// screen as it is, unless a change is on its way. Once StillScreenCheck
// knows no change can be, an `unchanged` sample says so, stamped after the
// request, which answers the numbered KEYFRAMEs asked before it. So the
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

private:
    std::optional<CaptureError> launch(const StreamConfiguration& configuration) override;
    // The grab thread: connects to `node`, tells `opened` how that went,
    // then serves the stream.
    void run(uint32_t node, const RemoteDesktopSession::Monitor& monitor,
             std::promise<std::optional<CaptureError>>& opened);
    void serve(ScreenCastConsumer& consumer, const RemoteDesktopSession::Monitor& monitor);
    // Sends the still screen's call to mutter when it wants one, and tells
    // it the answer once it came.
    void callMutter(StillScreenCheck& check, std::future<bool>& call);
    void deliverFrame(const ImageView& frame, double takenAt, const StreamConfiguration& configuration, double due);

    MutterSession& session_;
    PointerPosition& pointer_;
    SystemClock clock_;
};

}  // namespace kestrim::gnome
