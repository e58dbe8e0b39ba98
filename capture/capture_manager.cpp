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
      videoQueue_(makeVideoQueue()),
      pipeline_(services.state, services.desktop, services.encoder, services.output, services.clock, lastSent_) {}

void ScreenCaptureManager::applyCaptureSettings() {
    const StreamSettings settings = state_.streamSettings();
    std::shared_ptr<CaptureStream> stream;
    bool starting = false;
    bool matches = false;
    {
        std::lock_guard guard(mgrLock_);
        stream = stream_;
        starting = isStarting_;
        matches = stream && activeFps_ == settings.fps && std::abs(activeScale_ - settings.scale) <= kScaleTolerance;
    }
    if (settings.fps <= 0) {
        stopCapture();
        return;
    }
    if (matches || starting) return;
    if (!desktop_.screenCaptureAllowed()) {
        output_.sendText("PERM|SCREEN=0");
        return;
    }
    if (stream) {
        updateStream(stream, settings.fps, settings.scale);
    } else {
        startStream(settings.fps, settings.scale);
    }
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
    {
        std::lock_guard guard(mgrLock_);
        if (isStarting_) return;  // another thread won the race to start
        isStarting_ = true;
    }
    capture_.requestShareableContent(
        [weak = weak_from_this(), fps, scale](std::optional<ShareableContent> content, std::optional<CaptureError> error) {
            if (auto self = weak.lock()) self->onShareableContent(content, error.has_value(), fps, scale);
        });
}

void ScreenCaptureManager::onShareableContent(const std::optional<ShareableContent>& content, bool failed,
                                              int64_t fps, double scale) {
    if (failed || !content || content->displays.empty()) {
        {
            std::lock_guard guard(mgrLock_);
            isStarting_ = false;
        }
        output_.sendText("PERM|SCREEN=0");
        return;
    }
    const uint32_t mainId = desktop_.mainDisplayId();
    const auto& displays = content->displays;
    const auto main = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == mainId; });
    const CaptureDisplay& display = main != displays.end() ? *main : displays.front();
    const FrameSize size =
        captureSize(static_cast<double>(display.width), static_cast<double>(display.height), scale);

    auto stream = capture_.createStream(ContentFilter{display}, streamConfiguration(size, fps), weak_from_this());
    if (!stream || !stream->addOutput(weak_from_this(), videoQueue_)) {
        std::lock_guard guard(mgrLock_);
        isStarting_ = false;
        return;
    }
    stream->start([weak = weak_from_this(), stream, fps, scale, size, mainId](std::optional<CaptureError> error) {
        if (auto self = weak.lock()) self->onStarted(stream, error.has_value(), fps, scale, size, mainId);
    });
}

void ScreenCaptureManager::onStarted(const std::shared_ptr<CaptureStream>& started, bool failed, int64_t fps,
                                     double scale, FrameSize size, uint32_t mainId) {
    std::shared_ptr<CaptureStream> replaced;
    {
        // Held across the report so that it goes out before anyone can stop
        // or replace the stream it announces.
        std::lock_guard guard(mgrLock_);
        isStarting_ = false;
        if (failed) {
            output_.sendText("PERM|SCREEN=0");
            return;
        }
        replaced = std::exchange(stream_, started);
        activeFps_ = fps;
        activeScale_ = scale;
        activeSize_ = size;
        activeMainId_ = mainId;
        setOutputSize(size);
        output_.sendText("PERM|SCREEN=1");
    }
    // Only a stopCapture between two starts leaves a stream here; nothing
    // holds it any more, so it must not run on unseen.
    if (replaced) replaced->stop([](std::optional<CaptureError>) {});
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
    }
    if (stopping) stopping->stop([](std::optional<CaptureError>) {});
}

void ScreenCaptureManager::requestKeyframe() {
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

void ScreenCaptureManager::didStop(CaptureStream& stopped, const CaptureError&) {
    std::shared_ptr<CaptureStream> forgotten;  // released after the lock: dropping a stream may wait for it
    std::lock_guard guard(mgrLock_);
    if (stream_.get() != &stopped) return;
    forgotten = std::move(stream_);
    activeFps_ = 0;
}

}  // namespace kestrim
