#include "capture/frame_pipeline.h"

#include <algorithm>
#include <cstring>

namespace kestrim {
namespace {

constexpr int kMinFrameSide = 16;
constexpr double kMinFrameInterval = 0.016;

void copyPixels(const ImageView& image, std::vector<uint8_t>& into) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    into.resize(rowBytes * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        std::memcpy(into.data() + rowBytes * static_cast<size_t>(y), image.pixels + image.stride * static_cast<size_t>(y),
                    rowBytes);
}

}  // namespace

FramePipeline::FramePipeline(DaemonState& state, Desktop& desktop, JpegEncoder& encoder, OutputChannel& output,
                             Clock& clock, LastSent& lastSent, KeyframeAnswers& answers)
    : state_(state),
      desktop_(desktop),
      encoder_(encoder),
      output_(output),
      clock_(clock),
      lastSent_(lastSent),
      answers_(answers) {}

bool FramePipeline::throttled(const StreamSettings& settings, double now) const {
    if (settings.forceKeyframe) return false;
    const double interval =
        std::max(1.0 / static_cast<double>(std::min<int64_t>(settings.fps, 60)), kMinFrameInterval);
    return interval > now - lastSent_.frameSentAt();
}

bool FramePipeline::handleFrame(const CaptureSample& sample, bool keepPixels) {
    if (sample.unchanged) {
        answerWithLastFrame(sample.takenAt);
        return true;
    }
    const StreamSettings settings = state_.streamSettings();
    const double now = clock_.now();
    // Also once an earlier frame took the keyframe flag.
    const bool answering = answers_.answerFor(sample.takenAt) != 0;
    const bool usable = settings.fps > 0 && (answering || !throttled(settings, now)) && sample.image &&
                        sample.image->width >= kMinFrameSide && sample.image->height >= kMinFrameSide;
    if (!usable) {
        missedChanges_ = true;
        return false;
    }
    const ImageView& image = *sample.image;
    EncodeHint hint{settings.forceKeyframe || answering, std::nullopt};
    if (sample.changedRows && !missedChanges_) hint.changedRows = *sample.changedRows;
    if (!encode(image, settings.quality, hint)) {
        missedChanges_ = true;
        return false;
    }
    missedChanges_ = false;
    // A frame whose pixels only the backend's encoder can reach (macOS) is
    // repeated as it was encoded.
    if (keepPixels && image.pixels) {
        copyPixels(image, keptPixels_);
    } else {
        keptPixels_.clear();
    }
    send(now, sample.pointer, answers_.take(sample.takenAt));
    return true;
}

void FramePipeline::repeatLastFrame() {
    const StreamSettings settings = state_.streamSettings();
    if (settings.forceKeyframe) resendLastFrame(settings, std::nullopt);
}

// Once a sample was dropped, the last frame may not show the stream's last image.
void FramePipeline::answerWithLastFrame(std::optional<double> takenAt) {
    if (missedChanges_ || answers_.answerFor(takenAt) == 0) return;
    resendLastFrame(state_.streamSettings(), takenAt);
}

void FramePipeline::resendLastFrame(const StreamSettings& settings, std::optional<double> stillAt) {
    if (settings.fps <= 0 || !jpeg_) return;
    if (settings.quality != jpegQuality_ && !keptPixels_.empty()) {
        const auto width = static_cast<int>(jpegSize_.width);
        const ImageView kept{keptPixels_.data(), width, static_cast<int>(jpegSize_.height),
                             static_cast<size_t>(width) * 4};
        if (!encode(kept, settings.quality, EncodeHint{true, std::nullopt})) return;
    }
    send(clock_.now(), std::nullopt, answers_.take(stillAt));
}

bool FramePipeline::encode(const ImageView& image, double quality, const EncodeHint& hint) {
    jpeg_ = encoder_.encodeFrame(image, quality, hint);
    jpegSize_ = FrameSize{image.width, image.height};
    jpegQuality_ = quality;
    return jpeg_.has_value();
}

void FramePipeline::send(double now, std::optional<Point> pointer, uint16_t answerNumber) {
    const FramePoint cursor = pointer ? cursorInFrame(*pointer, jpegSize_.width, jpegSize_.height)
                                      : cursorInFrame(desktop_, jpegSize_.width, jpegSize_.height);
    state_.setOutputSize(jpegSize_);
    // Cleared only now that a JPEG exists, so a request outlives failed samples.
    state_.clearKeyframe();
    lastSent_.recordFrame(now, cursor);

    packet_.startPayload(kBinaryHeaderBytes + jpeg_->size());
    packet_.append(videoFrameHeader(jpegSize_, cursor, answerNumber));
    packet_.append(*jpeg_);
    output_.sendPacket(packet_);
}

}  // namespace kestrim
