#include "tool/mcp/screen_space.h"

#include <algorithm>
#include <cmath>

namespace kestrim::tool::mcp {
namespace {

// The agent's capture scale cannot go lower.
constexpr double kSmallestCaptureScale = 0.4;
constexpr int kSmallestFrameWidth = 320, kSmallestFrameHeight = 180;

double fitScale(Size source, const ImageLimits& limits) {
    const double longEdge = std::max(source.width, source.height);
    const double area = static_cast<double>(source.width) * source.height;
    if (longEdge <= 0) return 1.0;
    return std::min({1.0, limits.maxEdge / longEdge, std::sqrt(limits.maxPixels / area)});
}

}  // namespace

Size ImageLimits::fit(Size source) const {
    const double scale = fitScale(source, *this);
    // Rounded down, so the result stays inside both limits.
    Size size{std::max(1, static_cast<int>(std::floor(source.width * scale))),
              std::max(1, static_cast<int>(std::floor(source.height * scale)))};
    return size;
}

bool ImageLimits::admits(Size size) const {
    return std::max(size.width, size.height) <= maxEdge && static_cast<double>(size.width) * size.height <= maxPixels;
}

double ScreenSpace::fraction(int pixel, int size) { return size > 1 ? static_cast<double>(pixel) / (size - 1) : 0.0; }

int ScreenSpace::pointer(int framePixel, int frameSize, int displaySize, int imageSize) {
    if (frameSize <= 1 || displaySize <= 1 || imageSize <= 1) return 0;
    const double point = static_cast<double>(framePixel) * displaySize / (frameSize - 1);
    const double pixel = std::round(point * (imageSize - 1) / (displaySize - 1));
    return std::clamp(static_cast<int>(pixel), 0, imageSize - 1);
}

double captureScaleFor(Size display, const ImageLimits& limits) {
    return std::max(fitScale(display, limits), kSmallestCaptureScale);
}

Size agentFrameSize(Size display, double scale) {
    const int width = static_cast<int>(std::lround(display.width * scale)) & ~7;
    const int height = static_cast<int>(std::lround(display.height * scale)) & ~1;
    return {std::max(width, kSmallestFrameWidth), std::max(height, kSmallestFrameHeight)};
}

Size screenshotSizeFor(Size display, const ImageLimits& limits) {
    const Size frame = agentFrameSize(display, captureScaleFor(display, limits));
    return limits.admits(frame) ? frame : limits.fit(frame);
}

}  // namespace kestrim::tool::mcp
