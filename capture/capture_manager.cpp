#include "capture/capture_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/capture_size.h"
#include "capture/stream_settings.h"

namespace kestrim {
namespace {

constexpr int64_t kMinOutputSide = 16;

}  // namespace

std::shared_ptr<ScreenCaptureManager> ScreenCaptureManager::create(const Services& services) {
    return std::shared_ptr<ScreenCaptureManager>(new ScreenCaptureManager(services));
}

ScreenCaptureManager::ScreenCaptureManager(const Services& services)
    : state_(services.state),
      desktop_(services.desktop),
      capture_(services.capture),
      output_(services.output),
      clock_(services.clock),
      videoQueue_(makeVideoQueue()),
      pipeline_(services.state, services.desktop, services.encoder, services.output, services.clock, lastSent_,
                answers_) {}

void ScreenCaptureManager::applyCaptureSettings() {
    const StreamSettings settings = state_.streamSettings();
    dropLostStream();
    const double now = clock_.now();
    std::shared_ptr<CaptureStream> stream;
    bool starting = false;
    bool held = false;
    bool matches = false;
    {
        std::lock_guard guard(mgrLock_);
        if (isStarting_ && now - startRequestedAt_ >= kStartLostAfterSeconds) {
            // Its completions never came: a late one finds itself overtaken.
            isStarting_ = false;
            ++startNumber_;
        }
        stream = stream_;
        starting = isStarting_;
        held = heldByUser_;
        matches = stream && activeFps_ == settings.fps && std::abs(activeScale_ - settings.scale) <= kScaleTolerance;
    }
    if (settings.fps <= 0) {
        stopCapture();
        return;
    }
    if (matches || starting || held) return;
    if (!desktop_.screenCaptureAllowed() && !(stream && !desktop_.screenCaptureRefusalIsFinal()) &&
        !askDespiteRefusal()) {
        // Where the desktop's refusal may be wrong, a running stream shows
        // that capture is permitted after all.
        output_.sendText("PERM|SCREEN=0");
        return;
    }
    if (stream)
        updateStream(stream, settings.fps, settings.scale);
    else
        startStream(settings.fps, settings.scale);
}

void ScreenCaptureManager::dropLostStream() {
    std::shared_ptr<CaptureStream> stream;
    {
        std::lock_guard guard(mgrLock_);
        stream = stream_;
    }
    if (!stream || !stream->deliveryLost()) return;
    {
        std::lock_guard guard(mgrLock_);
        if (stream_ != stream) return;
        stream_.reset();
        activeFps_ = 0;
    }
    stream->stop([](std::optional<CaptureError>) {});
}

bool ScreenCaptureManager::askDespiteRefusal() {
    if (desktop_.screenCaptureRefusalIsFinal()) return false;
    const double now = clock_.now();
    std::lock_guard guard(mgrLock_);
    if (refusedAskAt_ && now - *refusedAskAt_ < kRefusedAskInterval) return false;
    refusedAskAt_ = now;
    return true;
}

bool ScreenCaptureManager::endUserStop() {
    std::lock_guard guard(mgrLock_);
    return std::exchange(heldByUser_, false);
}

// Sized from the main display's bounds, which may differ from the display
// the stream was started on when the main one was not capturable then.
void ScreenCaptureManager::updateStream(const std::shared_ptr<CaptureStream>& stream, int64_t fps, double scale) {
    const Rect bounds = desktop_.mainDisplayBounds();
    const FrameSize size = captureSize(bounds.width, bounds.height, scale);
    stream->update(streamConfiguration(size, fps),
                   [weak = weak_from_this(), fps, scale, size](std::optional<CaptureError> error) {
                       // On error the active values stay, so the next re-apply asks again.
                       if (error) return;
                       if (auto self = weak.lock()) self->onUpdated(fps, scale, size);
                   });
}

void ScreenCaptureManager::startStream(int64_t fps, double scale) {
    Start start{0, fps, scale};
    {
        std::lock_guard guard(mgrLock_);
        if (isStarting_) return;  // another thread won the race to start
        isStarting_ = true;
        startRequestedAt_ = clock_.now();
        start.number = ++startNumber_;
    }
    capture_.requestShareableContent(
        [weak = weak_from_this(), start](std::optional<ShareableContent> content, std::optional<CaptureError> error) {
            if (auto self = weak.lock()) self->onShareableContent(content, error.has_value(), start);
        });
}

bool ScreenCaptureManager::finishStart(const Start& start) {
    if (start.number != startNumber_ || !isStarting_) return false;
    isStarting_ = false;
    return true;
}

void ScreenCaptureManager::onShareableContent(const std::optional<ShareableContent>& content, bool failed,
                                              const Start& start) {
    if (failed || !content || content->displays.empty()) {
        bool current = false;
        {
            std::lock_guard guard(mgrLock_);
            current = finishStart(start);
        }
        if (current) output_.sendText("PERM|SCREEN=0");
        return;
    }
    const uint32_t mainId = desktop_.mainDisplayId();
    const auto& displays = content->displays;
    const auto main = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == mainId; });
    const CaptureDisplay& display = main != displays.end() ? *main : displays.front();
    const FrameSize size =
        captureSize(static_cast<double>(display.width), static_cast<double>(display.height), start.scale);

    auto stream =
        capture_.createStream(ContentFilter{display}, streamConfiguration(size, start.fps), weak_from_this());
    if (!stream || !stream->addOutput(weak_from_this(), videoQueue_)) {
        std::lock_guard guard(mgrLock_);
        finishStart(start);
        return;
    }
    stream->start([weak = weak_from_this(), stream, start, size, mainId](std::optional<CaptureError> error) {
        if (auto self = weak.lock()) self->onStarted(stream, error.has_value(), start, size, mainId);
    });
}

void ScreenCaptureManager::onStarted(const std::shared_ptr<CaptureStream>& started, bool failed, const Start& start,
                                     FrameSize size, uint32_t mainId) {
    bool current = false;
    std::shared_ptr<CaptureStream> replaced;
    {
        std::lock_guard guard(mgrLock_);
        current = finishStart(start);
        if (current && !failed) {
            replaced = std::exchange(stream_, started);
            activeFps_ = start.fps;
            activeScale_ = start.scale;
            activeSize_ = size;
            activeMainId_ = mainId;
            setOutputSize(size);
        }
    }
    // A stream nothing holds any more must not run on unseen: one whose start
    // was overtaken, or one that a second start replaced (two applies that
    // both found no stream may start one after the other).
    if (!current) {
        started->stop([](std::optional<CaptureError>) {});
        return;
    }
    if (replaced) replaced->stop([](std::optional<CaptureError>) {});
    output_.sendText(failed ? "PERM|SCREEN=0" : "PERM|SCREEN=1");
}

void ScreenCaptureManager::onUpdated(int64_t fps, double scale, FrameSize size) {
    std::lock_guard guard(mgrLock_);
    activeFps_ = fps;
    activeScale_ = scale;
    activeSize_ = size;
    setOutputSize(size);
}

void ScreenCaptureManager::followMainDisplay() {
    const uint32_t mainId = desktop_.mainDisplayId();
    const Rect bounds = desktop_.mainDisplayBounds();
    std::shared_ptr<CaptureStream> stream;
    bool sameDisplay = false;
    int64_t fps = 0;
    double scale = 1.0;
    FrameSize size;
    {
        std::lock_guard guard(mgrLock_);
        stream = stream_;
        sameDisplay = activeMainId_ == mainId;
        fps = activeFps_;
        scale = activeScale_;
        size = activeSize_;
    }
    if (!stream) return;
    if (!sameDisplay) {
        // Another display became the main one: a stream of it replaces this.
        stopCapture();
        applyCaptureSettings();
    } else if (captureSize(bounds.width, bounds.height, scale) != size) {
        updateStream(stream, fps, scale);
    }
}

void ScreenCaptureManager::setOutputSize(FrameSize size) {
    state_.setOutputSize(
        FrameSize{std::max(size.width, kMinOutputSide), std::max(size.height, kMinOutputSide)});
}

void ScreenCaptureManager::stopCapture() {
    std::shared_ptr<CaptureStream> stopping;
    {
        std::lock_guard guard(mgrLock_);
        stopping = std::move(stream_);
        activeFps_ = 0;
        isStarting_ = false;
        ++startNumber_;  // overtakes the start in flight
    }
    if (stopping) stopping->stop([](std::optional<CaptureError>) {});
}

void ScreenCaptureManager::requestKeyframe(std::optional<uint16_t> answerNumber) {
    // Asked before the stream is: the sample it takes for this is stamped later.
    if (answerNumber) answers_.ask(*answerNumber, clock_.now());
    state_.requestKeyframe();
    std::shared_ptr<CaptureStream> stream;
    {
        std::lock_guard guard(mgrLock_);
        stream = stream_;
    }
    if (!stream) return;  // the first frame of the next stream is the keyframe
    if (stream->samplesOnRequest()) {
        stream->requestSample();
        return;
    }
    videoQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pipeline_.repeatLastFrame();
    });
}

bool ScreenCaptureManager::didOutputSample(CaptureStream& stream, const CaptureSample& sample) {
    return pipeline_.handleFrame(sample, !stream.samplesOnRequest());
}

void ScreenCaptureManager::didStop(CaptureStream& stopped, const CaptureError& error) {
    std::shared_ptr<CaptureStream> forgotten;  // released after the lock: dropping a stream may wait for it
    std::lock_guard guard(mgrLock_);
    if (stream_.get() != &stopped) return;
    forgotten = std::move(stream_);
    activeFps_ = 0;
    heldByUser_ = error.stoppedByUser;
}

}  // namespace kestrim
