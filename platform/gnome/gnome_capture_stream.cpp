#include "platform/gnome/gnome_capture_stream.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/gnome/screen_cast_consumer.h"

namespace kestrim::gnome {
namespace {

// How long a start waits for mutter to name the stream's node, and for
// PipeWire to set the stream up.
constexpr double kNodeSeconds = 2.0;
constexpr double kConnectSeconds = 2.0;
// A frame is scaled this long before its sample is due.
constexpr double kScaleLead = 0.002;

struct ScaledFrame {
    std::vector<uint8_t> pixels;
    ImageView view;
};

// Wakes the grab thread when the work holding it is done with.
class WakeWhenGone {
public:
    explicit WakeWhenGone(std::shared_ptr<linux_common::SampleHandoff> handoff) : handoff_(std::move(handoff)) {}
    ~WakeWhenGone() { handoff_->wake().notify(); }
    WakeWhenGone(const WakeWhenGone&) = delete;
    WakeWhenGone& operator=(const WakeWhenGone&) = delete;

private:
    std::shared_ptr<linux_common::SampleHandoff> handoff_;
};

}  // namespace

GnomeCaptureStream::GnomeCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                       const StreamConfiguration& configuration,
                                       std::weak_ptr<CaptureStreamDelegate> delegate, MutterSession& session,
                                       PointerPosition& pointer)
    : GrabStream(std::move(captureThread), displayId, configuration, std::move(delegate)),
      session_(session),
      pointer_(pointer) {}

GnomeCaptureStream::~GnomeCaptureStream() { halt(); }

// Capture thread. The consumer lives on the grab thread from start to end.
std::optional<CaptureError> GnomeCaptureStream::launch(const StreamConfiguration&) {
    const auto running = session_.running();
    if (!running || displayIdOf(running->monitor.connector) != displayId()) return CaptureError{"the display is gone"};
    const auto node = running->node->waitFor(kNodeSeconds);
    if (!node) return CaptureError{"mutter named no PipeWire node"};
    auto opened = std::make_shared<std::promise<std::optional<CaptureError>>>();
    auto result = opened->get_future();
    startGrabbing([this, opened, node = *node, monitor = running->monitor] { run(node, monitor, *opened); });
    return result.get();
}

void GnomeCaptureStream::run(uint32_t node, const RemoteDesktopSession::Monitor& monitor,
                             std::promise<std::optional<CaptureError>>& opened) {
    ScreenCastConsumer consumer;
    if (auto error = consumer.open(node, clock_, kConnectSeconds)) {
        opened.set_value(CaptureError{*error});
        return;
    }
    opened.set_value(std::nullopt);
    serve(consumer, monitor);
}

// Hands over the newest frame whenever the output is free and it is due,
// if it is new or a sample is wanted anyway; once the output has it, and a
// numbered request may wait, says when the screen is known to be unchanged.
void GnomeCaptureStream::serve(ScreenCastConsumer& consumer, const RemoteDesktopSession::Monitor& monitor) {
    uint64_t delivered = 0;  // the number of the frame handed over last
    bool wantNow = false;    // a sample is wanted, new frame or not
    bool atOnce = false;     // and for a sample request: at once, whatever the pacing
    StillScreenCheck still;
    // The first frame may come from before the requests made ahead of the stream.
    still.requested(clock_.now());
    std::future<bool> call;  // the still screen's, in flight
    while (!stopping()) {
        consumer.dispatch();
        if (consumer.failed()) {
            reportStopped("the screen cast ended");
            return;
        }
        const auto frame = consumer.frame();
        if (const auto seen = consumer.takePointer(); seen && frame)
            pointer_.seen(Point{std::round(seen->x * monitor.width / frame->width),
                                std::round(seen->y * monitor.height / frame->height)});
        const auto [configuration, changed] = currentConfiguration();
        wantNow |= changed;
        if (takeSampleRequest()) {
            wantNow = atOnce = true;
            still.requested(clock_.now());
        }
        callMutter(still, call);
        const bool outputFree = !handoff().watchFinish();
        // What a declined sample showed must still go out, even if nothing
        // changes any more. (Read after the output is seen free: a sample
        // is declined before it is finished.)
        wantNow |= handoff().takeDeclined();
        const double now = clock_.now();
        double timeout = -1;
        if (frame && outputFree && (wantNow || consumer.frameNumber() != delivered)) {
            const double due = atOnce ? now : handoff().dueAt(configuration.minimumFrameInterval);
            if (now >= due - kScaleLead) {
                deliverFrame(*frame, consumer.frameTakenAt(), configuration, due);
                delivered = consumer.frameNumber();
                wantNow = atOnce = false;
                continue;
            }
            timeout = due - kScaleLead - now;
        }
        const bool newestTaken = frame && outputFree && !wantNow && consumer.frameNumber() == delivered;
        if (const auto stillAt = still.take(now, newestTaken)) {
            deliver(nullptr, CaptureSample{.takenAt = *stillAt, .unchanged = true}, now);
            continue;
        }
        if (const auto due = still.nextDue(); due && (timeout < 0 || *due - now < timeout))
            timeout = std::max(*due - now, 0.0);
        waitForWork(consumer.fd(), timeout);
    }
}

void GnomeCaptureStream::callMutter(StillScreenCheck& check, std::future<bool>& call) {
    if (call.valid() && call.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        bool answered = false;
        try {
            answered = call.get();
        } catch (...) {  // dropped with the bus thread
        }
        answered ? check.callAnswered(clock_.now()) : check.callFailed();
    }
    if (!check.wantsCall()) return;
    check.callSent(clock_.now());
    // The grab thread hears the answer when the work is done with, however it went.
    call = session_.submit([woken = std::make_shared<WakeWhenGone>(handoff().shared_from_this())](
                               RemoteDesktopSession& s) { s.ping(); });
}

void GnomeCaptureStream::deliverFrame(const ImageView& frame, double takenAt, const StreamConfiguration& configuration,
                                      double due) {
    auto scaled = std::make_shared<ScaledFrame>();
    const int width = static_cast<int>(configuration.width), height = static_cast<int>(configuration.height);
    scaled->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    libyuv::ARGBScale(frame.pixels, static_cast<int>(frame.stride), frame.width, frame.height, scaled->pixels.data(),
                      width * 4, width, height, libyuv::kFilterBilinear);
    scaled->view = ImageView{scaled->pixels.data(), width, height, static_cast<size_t>(width) * 4};
    deliver(scaled, CaptureSample{.image = &scaled->view, .takenAt = takenAt}, due);
}

}  // namespace kestrim::gnome
