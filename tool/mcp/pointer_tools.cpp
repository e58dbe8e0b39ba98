#include "tool/mcp/pointer_tools.h"

#include "tool/mcp/held_keys.h"
#include "tool/mcp/screen_tools.h"
#include "tool/mcp/tool_arguments.h"
#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

using client::Button;
using client::ButtonAction;
using client::CommandLine;

constexpr int kWheelClickPixels = 30;  // one wheel click, as the agent counts scrolling
constexpr int kDragSteps = 8;          // moves between press and release, for toolkits that want motion

std::string at(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

void moveTo(CallContext& context, int x, int y) {
    context.send(CommandLine::moveTo(context.space.fractionX(x), context.space.fractionY(y)));
    context.model.movedTo.emplace(x, y);
}

struct Point {
    int x, y;
};

Point pointOf(CallContext& context, const json& arguments, const char* xName = "x", const char* yName = "y") {
    return {pixelIn(arguments, xName, context.space.image().width),
            pixelIn(arguments, yName, context.space.image().height)};
}

// Where mouse_down and mouse_up act: the point given, or the pointer's.
std::optional<Point> optionalPoint(CallContext& context, const json& arguments) {
    if (arguments.contains("x") != arguments.contains("y")) throw InvalidArguments("give both x and y, or neither");
    if (!arguments.contains("x")) return std::nullopt;
    return pointOf(context, arguments);
}

std::string buttonName(const json& arguments) { return arguments.value("button", "left"); }

}  // namespace

json clickTool(CallContext& context, const json& arguments) {
    const Point p = pointOf(context, arguments);
    const Button button = buttonOf(arguments);
    const int count = static_cast<int>(number(arguments, "count", 1));
    const std::vector<std::string> modifiers = arguments.value("modifiers", std::vector<std::string>());
    moveTo(context, p.x, p.y);
    {
        const HeldKeys held(context, modifiers);
        if (count == 1) context.send(CommandLine::click(button, ButtonAction::Click));
        if (count >= 2) context.send(CommandLine::click(button, ButtonAction::DoubleClick));
        if (count == 3) context.send(CommandLine::click(button, ButtonAction::Click));
    }
    std::string done = "clicked " + buttonName(arguments) + " " + std::to_string(count) + "x at " +
                       at(p.x, p.y);
    if (!modifiers.empty()) done += " with " + joinedKeys(modifiers) + " held";
    return actionResult(context, done);
}

json moveTool(CallContext& context, const json& arguments) {
    const Point p = pointOf(context, arguments);
    moveTo(context, p.x, p.y);
    return actionResult(context, "moved the pointer to " + at(p.x, p.y));
}

json dragTool(CallContext& context, const json& arguments) {
    const Point from = pointOf(context, arguments), to = pointOf(context, arguments, "to_x", "to_y");
    const Button button = buttonOf(arguments);
    const ScreenSpace& space = context.space;
    moveTo(context, from.x, from.y);
    context.send(CommandLine::click(button, ButtonAction::Down));
    for (int step = 1; step <= kDragSteps; ++step) {
        const double t = static_cast<double>(step) / kDragSteps;
        context.send(CommandLine::moveTo(space.fractionX(from.x) + t * (space.fractionX(to.x) - space.fractionX(from.x)),
                                         space.fractionY(from.y) + t * (space.fractionY(to.y) - space.fractionY(from.y))));
    }
    context.send(CommandLine::click(button, ButtonAction::Up));
    context.model.movedTo.emplace(to.x, to.y);
    return actionResult(context, "dragged from " + at(from.x, from.y) + " to " + at(to.x, to.y));
}

json scrollTool(CallContext& context, const json& arguments) {
    const Point p = pointOf(context, arguments);
    const std::string direction = arguments["direction"];
    const int amount = static_cast<int>(number(arguments, "amount", 3));
    // The agent's amounts are positive up and left.
    const int horizontal = direction == "left" ? kWheelClickPixels : direction == "right" ? -kWheelClickPixels : 0;
    const int vertical = direction == "up" ? kWheelClickPixels : direction == "down" ? -kWheelClickPixels : 0;
    moveTo(context, p.x, p.y);
    for (int click = 0; click < amount; ++click) context.send(CommandLine::scroll(horizontal, vertical));
    return actionResult(context, "scrolled " + direction + " by " + std::to_string(amount) + " at " + at(p.x, p.y));
}

json mouseDownTool(CallContext& context, const json& arguments) {
    const auto p = optionalPoint(context, arguments);
    const Button button = buttonOf(arguments);
    if (p) moveTo(context, p->x, p->y);
    context.model.buttons.insert(button);
    context.send(CommandLine::click(button, ButtonAction::Down));
    return actionResult(context, "holding the " + buttonName(arguments) + " button down" +
                                     (p ? " at " + at(p->x, p->y) : "") + "; mouse_up or release_all releases it");
}

json mouseUpTool(CallContext& context, const json& arguments) {
    const auto p = optionalPoint(context, arguments);
    const Button button = buttonOf(arguments);
    if (p) moveTo(context, p->x, p->y);
    context.send(CommandLine::click(button, ButtonAction::Up));
    context.model.buttons.erase(button);
    return actionResult(context, "released the " + buttonName(arguments) + " button" +
                                     (p ? " at " + at(p->x, p->y) : ""));
}

}  // namespace kestrim::tool::mcp
