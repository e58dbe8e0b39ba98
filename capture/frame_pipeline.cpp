#include "capture/frame_pipeline.h"

#include <algorithm>

namespace kestrim {
namespace {

constexpr int kMinFrameSide = 16;
constexpr double kMinFrameInterval = 0.016;

}  // namespace

FramePipeline::FramePipeline(DaemonState& state, Desktop& desktop, JpegEncoder& encoder, OutputChannel& output,
                             Clock& clock, LastSent& lastSent)
    : state_(state), desktop_(desktop), encoder_(encoder), output_(output), clock_(clock), lastSent_(lastSent) {}

bool FramePipeline::throttled(const StreamSettings& settings, double now) const {
    if (settings.forceKeyframe) return false;
    const double interval =
        std::max(1.0 / static_cast<double>(std::min<int64_t>(settings.fps, 60)), kMinFrameInterval);
    return interval > now - lastSent_.frameSentAt();
}

void FramePipeline::handleFrame(const CaptureSample& sample) {
    const StreamSettings settings = state_.streamSettings();
    if (settings.fps <= 0) return;
    const double now = clock_.now();
    if (throttled(settings, now)) return;
    if (!sample.image) return;
    const ImageView& image = *sample.image;
    if (image.width < kMinFrameSide || image.height < kMinFrameSide) return;

    const auto jpeg = encoder_.encodeJpeg(image, settings.quality);
    if (!jpeg) return;
    const FrameSize size{image.width, image.height};
    const FramePoint cursor = cursorInFrame(desktop_, size.width, size.height);
    state_.setOutputSize(size);
    // Cleared only now that a JPEG exists, so a request outlives failed samples.
    state_.clearKeyframe();
    lastSent_.recordFrame(now, cursor);

    packet_.startPayload(kBinaryHeaderBytes + jpeg->size());
    packet_.append(videoFrameHeader(size, cursor));
    packet_.append(*jpeg);
    output_.sendPacket(packet_);
}

}  // namespace kestrim
