#include "tool/mcp/screen_space.h"

#include <algorithm>
#include <cmath>

namespace kestrim::tool::mcp {
namespace {

// The agent's capture scale cannot go lower.
constexpr double kSmallestCaptureScale = 0.4;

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

int ScreenSpace::rescale(int pixel, int from, int to) {
    if (from <= 1 || to <= 1) return 0;
    const double scaled = std::round(static_cast<double>(pixel) * (to - 1) / (from - 1));
    return std::clamp(static_cast<int>(scaled), 0, to - 1);
}

double captureScaleFor(Size display, const ImageLimits& limits) {
    return std::max(fitScale(display, limits), kSmallestCaptureScale);
}

}  // namespace kestrim::tool::mcp
