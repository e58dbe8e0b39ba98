#pragma once

#include "tool/mcp/screen_space.h"
#include "tool/mcp/stream_demands.h"

namespace kestrim::tool::mcp {

// What the server asks of the stream of a display.

// For the server's whole life: frames at the screenshots' scale and
// quality, slowly, so that a screenshot is one keyframe away and a still
// or busy screen costs little.
StreamDemand warmStream(Size display, const ImageLimits& limits);
// While a call watches the screen change: fast enough that every change
// shows within a small part of the quiet period.
StreamDemand watchingStream(Size display, const ImageLimits& limits);
// While a zoom reads small print: the display's full resolution.
StreamDemand fullResolutionStream();
// While a person watches in a browser: smooth, at full resolution.
StreamDemand viewingStream();

}  // namespace kestrim::tool::mcp
