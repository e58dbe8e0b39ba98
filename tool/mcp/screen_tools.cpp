#include "tool/mcp/screen_tools.h"

#include <cmath>
#include <tuple>

#include "tool/mcp/fresh_frame.h"
#include "tool/mcp/jpeg_image.h"
#include "tool/mcp/settle.h"
#include "tool/mcp/stream_plan.h"
#include "tool/mcp/tool_arguments.h"
#include "tool/mcp/tool_errors.h"
#include "tool/mcp/tool_results.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

constexpr auto kSettleAfterAction = seconds(3);
constexpr int kScreenshotQuality = 80;
constexpr int kZoomQuality = 90;
// Frames asked for at most, for one at full resolution once the stream has switched to it.
constexpr int kFullResolutionTries = 4;

std::string sizeText(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The frame as a screenshot: at the size of the screenshots of this display.
json screenContent(CallContext& context, const client::VideoFrame& frame, const std::string& note) {
    const Size size = context.space.image();
    std::vector<uint8_t> resized;
    if (Size{frame.width, frame.height} != size) {
        auto jpeg = reencodeRegion(frame.jpeg, {0, 0, frame.width, frame.height}, size, kScreenshotQuality);
        if (!jpeg) throw ToolFailure("the agent's frame could not be scaled to the screenshot's size");
        resized = std::move(*jpeg);
    }
    std::string text = "screenshot " + sizeText(size) + " of the " + sizeText(context.space.display()) +
                       " display; x, y of every tool are pixels of this screenshot";
    if (!note.empty()) text = note + "\n" + text;
    return json::array({imageContent(resized.empty() ? frame.jpeg : resized), textContent(text)});
}

client::VideoFrame fullResolutionFrame(CallContext& context) {
    const StreamDemands::Hold full(context.agent.stream(), fullResolutionStream());
    const int fullWidth = agentFrameSize(context.space.display(), 1.0).width;
    SeenFrame seen = freshFrame(context);
    // The stream changes its scale a moment after it is asked to.
    for (int tries = 1; seen.frame->width < fullWidth && tries < kFullResolutionTries; ++tries)
        seen = freshFrame(context);
    return *seen.frame;
}

}  // namespace

json screenshotTool(CallContext& context) {
    const SeenFrame seen = freshFrame(context);
    const Size image = context.space.image(), display = context.space.display();
    return structuredResult(screenContent(context, *seen.frame, ""),
                            {{"width", image.width},
                             {"height", image.height},
                             {"display_width", display.width},
                             {"display_height", display.height}});
}

json zoomTool(CallContext& context, const json& arguments) {
    const Size image = context.space.image();
    const int x = pixelIn(arguments, "x", image.width), y = pixelIn(arguments, "y", image.height);
    const int width = static_cast<int>(number(arguments, "width", 1));
    const int height = static_cast<int>(number(arguments, "height", 1));
    if (x + width > image.width || y + height > image.height)
        throw InvalidArguments("the region reaches past the screenshot (" + sizeText(image) + ")");

    const client::VideoFrame frame = fullResolutionFrame(context);
    const double sx = static_cast<double>(frame.width) / image.width;
    const double sy = static_cast<double>(frame.height) / image.height;
    const int left = static_cast<int>(std::floor(x * sx)), top = static_cast<int>(std::floor(y * sy));
    const Region region{left, top, std::max(1, static_cast<int>(std::ceil((x + width) * sx)) - left),
                        std::max(1, static_cast<int>(std::ceil((y + height) * sy)) - top)};
    const Size shown = context.options.limits.fit({region.width, region.height});
    const auto jpeg = reencodeRegion(frame.jpeg, region, shown, kZoomQuality);
    if (!jpeg) throw ToolFailure("the region could not be cut from the agent's frame");
    const std::string text = "zoom of the region " + std::to_string(x) + "," + std::to_string(y) + " " +
                             sizeText({width, height}) + " of the screenshot, shown at " + sizeText(shown) +
                             "; x, y of every tool stay pixels of the screenshot";
    return {{"content", json::array({imageContent(*jpeg), textContent(text)})}};
}

json cursorPositionTool(CallContext& context) {
    const SeenFrame seen = freshFrame(context);
    const client::VideoFrame& frame = *seen.frame;
    int x = context.space.pointerX(frame.cursorX, frame.width);
    int y = context.space.pointerY(frame.cursorY, frame.height);
    // Still where the last move put it, as far as the frame can tell.
    const auto& moved = context.model.movedTo;
    if (moved && std::abs(moved->first - x) <= 1 && std::abs(moved->second - y) <= 1) std::tie(x, y) = *moved;
    return structuredResult(json::array({textContent(std::to_string(x) + "," + std::to_string(y))}),
                            {{"x", x}, {"y", y}});
}

json waitTool(CallContext& context, const json& arguments) {
    const bool untilChange = arguments.value("until", "still") == "change";
    const double seconds = number(arguments, "seconds", 3);
    const Settled settled = settle(context, untilChange ? Stillness::Until::Change : Stillness::Until::Still,
                                   duration_cast<milliseconds>(duration<double>(seconds)));
    std::string text;
    if (settled.still) {
        text = settled.changed ? "the screen changed and has now been still for 0.3 s"
                               : "the screen did not change (still for 0.3 s)";
    } else if (settled.changed) {
        text = "the screen changed and was still changing when the time was up";
    } else {
        text = untilChange ? "the screen did not change in the time given"
                           : "the time was up before the screen could be seen still for 0.3 s";
    }
    return structuredResult(json::array({textContent(text)}),
                            {{"changed", settled.changed}, {"still", settled.still}});
}

json actionResult(CallContext& context, std::string done) {
    confirmCarriedOut(context);
    if (!context.options.screenshotAfterActions || !context.agent.announcement().screenRecording)
        return textResult(done);
    const Settled settled = settle(context, Stillness::Until::Still, kSettleAfterAction);
    if (!settled.still) done += " (the screen was still changing after 3 s)";
    return {{"content", screenContent(context, *settled.newest.frame, done)}};
}

}  // namespace kestrim::tool::mcp
