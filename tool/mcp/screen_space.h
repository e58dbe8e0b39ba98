#pragma once

namespace kestrim::tool::mcp {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// How large an image the model may be shown: vision models take up to this
// without resizing it again.
struct ImageLimits {
    int maxEdge = 1568;          // pixels on the longer side
    double maxPixels = 1.15e6;   // pixels in all

    // The largest size of `source`'s shape within the limits; never larger
    // than `source` (images are scaled down, never up).
    Size fit(Size source) const;
    bool admits(Size size) const;
};

// The pixels of the screenshot the model saw, mapped onto the display: the
// first and last pixel of each axis sit on the display's first and last
// point, as the agent's absolute moves count them.
class ScreenSpace {
public:
    ScreenSpace(Size display, Size image) : display_(display), image_(image) {}

    Size display() const { return display_; }
    Size image() const { return image_; }
    // Fractions 0..1 of the display for an image pixel, as the agent's A takes them.
    double fractionX(int x) const { return fraction(x, image_.width); }
    double fractionY(int y) const { return fraction(y, image_.height); }
    // The image pixel of a pointer position that a frame of the given size
    // reports. The agent maps the display's size (not its last point) onto
    // the frame's last pixel, so the last point of the display reads as a
    // pixel short of the edge; undone here.
    int pointerX(int frameX, int frameWidth) const { return pointer(frameX, frameWidth, display_.width, image_.width); }
    int pointerY(int frameY, int frameHeight) const {
        return pointer(frameY, frameHeight, display_.height, image_.height);
    }

private:
    static double fraction(int pixel, int size);
    static int pointer(int framePixel, int frameSize, int displaySize, int imageSize);

    Size display_;
    Size image_;
};

// The capture scale to ask the agent for so that its frames of a display this
// large come out within `limits`, or as near as the agent's smallest scale goes.
double captureScaleFor(Size display, const ImageLimits& limits);

// The size of the frames the agent sends of a display at a scale: the
// scaled size rounded to a multiple of 8 wide and an even height, at least
// 320 by 180 (as the protocol guide gives it).
Size agentFrameSize(Size display, double scale);

// The size of every screenshot of a display: the agent's frames at the
// capture scale when they are within the limits (they go out as they came),
// else those frames fitted into them. It depends on the display alone, so
// the pixels the model was shown mean the same after the agent restarts.
Size screenshotSizeFor(Size display, const ImageLimits& limits);

}  // namespace kestrim::tool::mcp
