#include "platform/wayland/output_picture.h"

#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>
#include <wayland-client-protocol.h>

#include <vector>

namespace kestrim::wayland {

OutputTurn turnOf(int32_t transform) {
    switch (transform) {
    case WL_OUTPUT_TRANSFORM_90: return {90, false};
    case WL_OUTPUT_TRANSFORM_180: return {180, false};
    case WL_OUTPUT_TRANSFORM_270: return {270, false};
    case WL_OUTPUT_TRANSFORM_FLIPPED: return {0, true};
    // A flip and a turn make a mirror image, whose own undoing it is.
    case WL_OUTPUT_TRANSFORM_FLIPPED_90: return {270, true};
    case WL_OUTPUT_TRANSFORM_FLIPPED_180: return {180, true};
    case WL_OUTPUT_TRANSFORM_FLIPPED_270: return {90, true};
    default: return {};
    }
}

// Scaled first, to the picture's size turned back, so that the turns work
// on the smaller image.
void drawOutputPicture(const ImageView& buffer, bool yInverted, int32_t transform, int width, int height, uint8_t* to) {
    const OutputTurn turn = turnOf(transform);
    const bool sideways = turn.clockwiseDegrees % 180 != 0;
    const int scaledWidth = sideways ? height : width, scaledHeight = sideways ? width : height;
    const int stride = scaledWidth * 4;
    // A negative height reads the rows bottom to top.
    const int sourceHeight = yInverted ? -buffer.height : buffer.height;
    if (turn == OutputTurn{}) {
        libyuv::ARGBScale(buffer.pixels, static_cast<int>(buffer.stride), buffer.width, sourceHeight, to, width * 4,
                          width, height, libyuv::kFilterBilinear);
        return;
    }
    std::vector<uint8_t> scaled(static_cast<size_t>(stride) * static_cast<size_t>(scaledHeight));
    libyuv::ARGBScale(buffer.pixels, static_cast<int>(buffer.stride), buffer.width, sourceHeight, scaled.data(), stride,
                      scaledWidth, scaledHeight, libyuv::kFilterBilinear);
    if (turn.mirrored) {
        std::vector<uint8_t> mirrored(scaled.size());
        libyuv::ARGBMirror(scaled.data(), stride, mirrored.data(), stride, scaledWidth, scaledHeight);
        scaled.swap(mirrored);
    }
    libyuv::ARGBRotate(scaled.data(), stride, to, width * 4, scaledWidth, scaledHeight,
                       static_cast<libyuv::RotationMode>(turn.clockwiseDegrees));
}

}  // namespace kestrim::wayland
