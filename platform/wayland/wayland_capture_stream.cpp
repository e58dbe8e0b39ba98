#include "platform/wayland/wayland_capture_stream.h"

#include <libyuv/scale_argb.h>

#include <vector>

#include "core/clock.h"
#include "platform/wayland/screencopy_session.h"

namespace kestrim::wayland {
namespace {

// A frame the compositor refused this many times in a row ends the stream.
constexpr int kFailuresToGiveUp = 3;

struct ScaledFrame {
    std::vector<uint8_t> pixels;
    ImageView view;
};

}  // namespace

WaylandCaptureStream::WaylandCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                           const StreamConfiguration& configuration,
                                           std::weak_ptr<CaptureStreamDelegate> delegate)
    : GrabStream(std::move(captureThread), displayId, configuration, std::move(delegate)) {}

WaylandCaptureStream::~WaylandCaptureStream() { halt(); }

// Capture thread.
std::optional<CaptureError> WaylandCaptureStream::launch(const StreamConfiguration&) {
    auto session = std::make_shared<ScreencopySession>();
    if (auto error = session->open(displayId())) return error;
    startGrabbing([this, session] { run(*session); });
    return std::nullopt;
}

// The grab thread: one frame asked for at a time, the next only once the
// output has finished the sample made of the last.
void WaylandCaptureStream::run(ScreencopySession& session) {
    SystemClock clock;
    bool wantNow = true;        // the next frame is wanted at once, changed or not
    bool sampleWanted = false;  // and asked for: it goes to the output at once too
    bool delivered = false;     // the ready frame went to the output
    Asked asked;
    int failures = 0;
    const auto ask = [&] {
        asked = Asked{clock.now(), sampleWanted};
        session.request(!wantNow);
        wantNow = false;
        sampleWanted = false;
        delivered = false;
    };
    while (!stopping()) {
        const auto [configuration, changed] = currentConfiguration();
        wantNow |= changed;
        if (takeSampleRequest()) wantNow = sampleWanted = true;
        const bool outputFree = !handoff().watchFinish();
        // What a declined sample showed must still go out, even if nothing
        // changes any more: the next frame is asked for at once. (Read after
        // the output is seen free: a sample is declined before it is finished.)
        wantNow |= handoff().takeDeclined();
        double timeout = -1;
        switch (session.state()) {
        case ScreencopySession::State::Idle:
            if (outputFree) ask();
            break;
        case ScreencopySession::State::Waiting:
            // A new configuration, or a sample request, wants a frame without waiting for a change.
            if (wantNow && outputFree) ask();
            break;
        case ScreencopySession::State::Ready:
            failures = 0;
            if (!delivered) {
                deliverFrame(session, configuration, asked);
                delivered = true;
                // Round again: the finish is watched there, or seen already.
                continue;
            } else if (outputFree) {
                ask();
            }
            break;
        case ScreencopySession::State::Failed:
            if (session.lost()) {
                reportStopped("the Wayland compositor went away");
                return;
            }
            if (++failures >= kFailuresToGiveUp) {
                stopForGood("the display is gone");
                return;
            }
            wantNow = true;
            sampleWanted |= asked.forSample;
            ask();
            timeout = configuration.minimumFrameInterval;
            break;
        }
        waitForWork(session.fd(), timeout);
        session.readEvents();
    }
}

void WaylandCaptureStream::deliverFrame(const ScreencopySession& session, const StreamConfiguration& configuration,
                                        const Asked& asked) {
    const ImageView frame = session.frame();
    auto scaled = std::make_shared<ScaledFrame>();
    const int width = static_cast<int>(configuration.width), height = static_cast<int>(configuration.height);
    scaled->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A negative height reads the rows bottom to top.
    libyuv::ARGBScale(frame.pixels, static_cast<int>(frame.stride), frame.width,
                      session.yInverted() ? -frame.height : frame.height, scaled->pixels.data(), width * 4, width,
                      height, libyuv::kFilterBilinear);
    scaled->view = ImageView{scaled->pixels.data(), width, height, static_cast<size_t>(width) * 4};
    // The compositor copies the frame only after it was asked for.
    const CaptureSample sample{.image = &scaled->view, .takenAt = asked.at};
    deliver(scaled, sample, asked.forSample ? asked.at : handoff().dueAt(configuration.minimumFrameInterval));
}

}  // namespace kestrim::wayland
