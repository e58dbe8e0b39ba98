#include "platform/gnome/gnome_capture_stream.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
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

int framesPerSecondOf(const StreamConfiguration& configuration) {
    if (!(configuration.minimumFrameInterval > 0)) return 60;
    return std::clamp(static_cast<int>(std::lround(1 / configuration.minimumFrameInterval)), 1, 60);
}

}  // namespace

GnomeCaptureStream::GnomeCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                                       const StreamConfiguration& configuration,
                                       std::weak_ptr<CaptureStreamDelegate> delegate, MutterSession& session,
                                       PointerPosition& pointer)
    : GrabStream(std::move(captureThread), displayId, configuration, std::move(delegate)),
      session_(session),
      pointer_(pointer) {}

GnomeCaptureStream::~GnomeCaptureStream() { halt(); }

void GnomeCaptureStream::requestSample() {
    sampleRequested_ = true;
    handoff().wake().notify();
}

// Capture thread.
std::optional<CaptureError> GnomeCaptureStream::launch(const StreamConfiguration& configuration) {
    const auto running = session_.running();
    if (!running || displayIdOf(running->monitor.connector) != displayId()) return CaptureError{"the display is gone"};
    const auto node = running->node->waitFor(kNodeSeconds);
    if (!node) return CaptureError{"mutter named no PipeWire node"};
    auto consumer = std::make_shared<ScreenCastConsumer>();
    if (auto error = consumer->open(*node, framesPerSecondOf(configuration), clock_, kConnectSeconds))
        return CaptureError{*error};
    startGrabbing([this, consumer, monitor = running->monitor] { run(*consumer, monitor); });
    return std::nullopt;
}

// The grab thread: hands over the newest frame whenever the output is free
// and it is due, if it is new or a sample is wanted anyway.
void GnomeCaptureStream::run(ScreenCastConsumer& consumer, const RemoteDesktopSession::Monitor& monitor) {
    uint64_t delivered = 0;  // the number of the frame handed over last
    bool wantNow = false;    // a sample is wanted, new frame or not
    int framesPerSecond = 0;
    std::optional<Point> pointer;  // where mutter last showed it, as fractions of the monitor
    while (!stopping()) {
        consumer.dispatch();
        if (consumer.failed()) {
            reportStopped("the screen cast ended");
            return;
        }
        const auto frame = consumer.frame();
        if (const auto seen = consumer.takePointer(); seen && frame) {
            pointer = Point{seen->x / frame->width, seen->y / frame->height};
            pointer_.seen(Point{std::round(pointer->x * monitor.width), std::round(pointer->y * monitor.height)});
        }
        const auto [configuration, changed] = currentConfiguration();
        wantNow |= changed || sampleRequested_.exchange(false);
        if (const int fps = framesPerSecondOf(configuration); fps != framesPerSecond) {
            if (framesPerSecond != 0) consumer.limitFrameRate(fps);
            framesPerSecond = fps;
        }
        const bool outputFree = !handoff().watchFinish();
        // What a declined sample showed must still go out, even if nothing
        // changes any more. (Read after the output is seen free: a sample
        // is declined before it is finished.)
        wantNow |= handoff().takeDeclined();
        double timeout = -1;
        if (frame && outputFree && (wantNow || consumer.frameNumber() != delivered)) {
            const double due = handoff().dueAt(configuration.minimumFrameInterval);
            const double now = clock_.now();
            if (now >= due - kScaleLead) {
                deliverFrame(*frame, configuration, pointer);
                delivered = consumer.frameNumber();
                wantNow = false;
                continue;
            }
            timeout = due - kScaleLead - now;
        }
        waitForWork(consumer.fd(), timeout);
    }
}

void GnomeCaptureStream::deliverFrame(const ImageView& frame, const StreamConfiguration& configuration,
                                      std::optional<Point> pointer) {
    auto scaled = std::make_shared<ScaledFrame>();
    const int width = static_cast<int>(configuration.width), height = static_cast<int>(configuration.height);
    scaled->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    libyuv::ARGBScale(frame.pixels, static_cast<int>(frame.stride), frame.width, frame.height, scaled->pixels.data(),
                      width * 4, width, height, libyuv::kFilterBilinear);
    scaled->view = ImageView{scaled->pixels.data(), width, height, static_cast<size_t>(width) * 4};
    deliver(scaled, CaptureSample{&scaled->view, nullptr, pointer}, handoff().dueAt(configuration.minimumFrameInterval));
}

}  // namespace kestrim::gnome
