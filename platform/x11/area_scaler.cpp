#include "platform/x11/area_scaler.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>

#include "platform/x11/damage_rows.h"

namespace kestrim::x11 {
namespace {

// Beyond the pixels the filter weighs, reckoned here in doubles: libyuv
// steps through the monitor in fixed point, whose rounding may reach a
// little further.
constexpr int kMarginPixels = 2;
constexpr int kMarginRows = 1;
// libyuv's row functions take pixels in groups (of up to 16), and finish a
// row that is not a whole number of groups with plain code that rounds
// differently (by a few levels at an exact half). A scaled area whose
// columns start and end where the whole image's groups do is cut into the
// same groups, and so comes out as the whole image does.
constexpr int kColumnGroup = 16;

int floorOf(double v) { return static_cast<int>(std::floor(v)); }
int ceilOf(double v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

AreaScaler::AreaScaler(int monitorWidth, int monitorHeight, int width, int height)
    : monitorWidth_(monitorWidth),
      monitorHeight_(monitorHeight),
      width_(width),
      height_(height),
      down_(static_cast<double>(height) / monitorHeight),
      across_(static_cast<double>(width) / monitorWidth) {}

// The scaled pixels the area falls on, and the filter's reach beyond.
RowSpan AreaScaler::scaledArea(const RowSpan& area) const {
    const int downReach = ceilOf(down_) + 1, acrossReach = ceilOf(across_) + 1;
    const int left = std::max(floorOf(area.left * across_) - acrossReach, 0);
    const int right = ceilOf(std::min(area.right, monitorWidth_) * across_) + acrossReach;
    return RowSpan{std::max(floorOf(area.top * down_) - downReach, 0),
                   std::min(ceilOf(area.bottom * down_) + downReach, height_), left / kColumnGroup * kColumnGroup,
                   std::min((right + kColumnGroup - 1) / kColumnGroup * kColumnGroup, width_)};
}

std::vector<RowSpan> AreaScaler::scaledAreas(const std::vector<RowSpan>& areas) const {
    std::vector<RowSpan> scaled;
    for (const RowSpan& area : areas) scaled.push_back(scaledArea(area));
    return mergedRows(std::move(scaled));
}

RowSpan AreaScaler::sourceOf(const RowSpan& scaled) const {
    return RowSpan{std::max(floorOf(scaled.top / down_) - kMarginRows, 0),
                   std::min(ceilOf(scaled.bottom / down_) + kMarginRows, monitorHeight_),
                   std::max(floorOf(scaled.left / across_) - kMarginPixels, 0),
                   std::min(ceilOf(scaled.right / across_) + kMarginPixels, monitorWidth_)};
}

// libyuv places the filter by the geometry of the image it is given, so the
// copy is handed over as if it were the whole monitor: its origin is where
// the monitor's would be, and the scaler only reads the pixels the copy holds.
void AreaScaler::scale(const uint8_t* copy, size_t stride, const RowSpan& copied, const RowSpan& scaled,
                       uint8_t* to) const {
    const uintptr_t origin = reinterpret_cast<uintptr_t>(copy) - static_cast<uintptr_t>(copied.top) * stride -
                             static_cast<uintptr_t>(copied.left) * 4;
    libyuv::ARGBScaleClip(reinterpret_cast<const uint8_t*>(origin), static_cast<int>(stride), monitorWidth_,
                          monitorHeight_, to, width_ * 4, width_, height_, scaled.left, scaled.top,
                          scaled.right - scaled.left, scaled.bottom - scaled.top, libyuv::kFilterBilinear);
}

void AreaScaler::scaleWhole(const ImageView& monitor, uint8_t* to) const {
    libyuv::ARGBScale(monitor.pixels, static_cast<int>(monitor.stride), monitorWidth_, monitorHeight_, to, width_ * 4,
                      width_, height_, libyuv::kFilterBilinear);
}

}  // namespace kestrim::x11
