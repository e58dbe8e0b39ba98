#include "tool/mcp/desktop_tools.h"

#include <cmath>
#include <map>
#include <tuple>

#include "core/base64.h"
#include "tool/mcp/jpeg_image.h"
#include "tool/mcp/key_names.h"
#include "tool/mcp/screen_feed.h"
#include "tool/mcp/tool_errors.h"
#include "tool/session.h"
#include "tool/tool_error.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;
using client::Button;
using client::ButtonAction;
using client::CommandLine;

constexpr auto kQuietPeriod = milliseconds(300);
constexpr auto kSettleAfterAction = seconds(3);
constexpr auto kReplyTimeout = seconds(10);
constexpr int kScreenshotQuality = 80;
constexpr int kZoomQuality = 90;
constexpr int kWheelClickPixels = 30;  // one wheel click, as the agent counts scrolling
constexpr int kDragSteps = 8;          // moves between press and release, for toolkits that want motion

json textContent(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

json textResult(const std::string& text) { return {{"content", json::array({textContent(text)})}}; }

json failureResult(const std::string& message) {
    return {{"content", json::array({textContent(message)})}, {"isError", true}};
}

std::string sizeText(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A numeric argument the schema has checked, or the fallback when it is absent.
double number(const json& arguments, const char* name, double fallback) {
    const auto found = arguments.find(name);
    return found == arguments.end() ? fallback : found->get<double>();
}

int pixelIn(const json& arguments, const char* name, int size) {
    const double value = number(arguments, name, 0);
    if (value < 0 || value >= size) {
        throw InvalidArguments(std::string(name) + " = " + json(value).dump() +
                               " is outside the last screenshot (0.." + std::to_string(size - 1) + ")");
    }
    return static_cast<int>(value);
}

Button buttonOf(const json& arguments) {
    static const std::map<std::string, Button> buttons = {
        {"left", Button::Left}, {"right", Button::Right}, {"middle", Button::Middle}};
    return buttons.at(arguments.value("button", "left"));
}

std::string replyText(client::AgentClient& agent, std::string_view prefix, const char* what) {
    const auto deadline = steady_clock::now() + kReplyTimeout;
    while (auto line = agent.nextText(duration_cast<milliseconds>(deadline - steady_clock::now()))) {
        if (line->starts_with(prefix)) return *line;
    }
    throw ToolFailure(std::string("the agent did not answer ") + what + " within 10 seconds");
}

}  // namespace

DesktopTools::DesktopTools(DesktopOptions options) : options_(std::move(options)) {}
DesktopTools::~DesktopTools() = default;

void DesktopTools::warmUp() {
    try {
        agent({});
    } catch (const std::exception&) {
        // Reported to the first call that needs the agent.
    }
}

client::AgentClient& DesktopTools::agent(Needs needs) {
    if (agent_ && agent_->outputEnded()) agent_.reset();
    try {
        if (!agent_) {
            agent_ = startAgent(options_.agentPath, {});
            const auto& a = agent_->announcement();
            const Size display{a.displayWidth, a.displayHeight};
            space_.emplace(display, options_.limits.fit(display));
            movedTo_.reset();
        }
        requireNeeds(agent_->announcement(), {.screenRecording = needs.screen, .input = needs.input});
    } catch (const ToolError& e) {
        throw ToolFailure(e.what());
    }
    return *agent_;
}

json DesktopTools::call(const std::string& tool, const json& arguments) {
    try {
        return run(tool, arguments);
    } catch (const ToolFailure& e) {
        return failureResult(e.what());
    } catch (const client::AgentError& e) {
        agent_.reset();
        return failureResult(std::string("the agent stopped (") + e.what() + "); the next call starts it again");
    } catch (const client::MalformedStream& e) {
        agent_.reset();
        return failureResult(std::string("the agent's output was corrupt (") + e.what() +
                             "); the next call starts it again");
    }
}

json DesktopTools::run(const std::string& tool, const json& arguments) {
    if (tool == "screenshot") return screenshot();
    if (tool == "zoom") return zoom(arguments);
    if (tool == "click") return click(arguments);
    if (tool == "move") return move(arguments);
    if (tool == "drag") return drag(arguments);
    if (tool == "scroll") return scroll(arguments);
    if (tool == "type") return type(arguments);
    if (tool == "key") return key(arguments);
    if (tool == "cursor_position") return cursorPosition();
    if (tool == "clipboard_get") return clipboardGet();
    if (tool == "clipboard_set") return clipboardSet(arguments);
    if (tool == "wait") return wait(arguments);
    throw InvalidArguments("unknown tool " + tool);
}

json DesktopTools::imageResult(const client::VideoFrame& frame, const std::string& note) {
    const Size frameSize{frame.width, frame.height};
    Size size = frameSize;
    std::vector<uint8_t> resized;
    if (!options_.limits.admits(frameSize)) {
        size = options_.limits.fit(frameSize);
        auto jpeg = reencodeRegion(frame.jpeg, {0, 0, frame.width, frame.height}, size, kScreenshotQuality);
        if (!jpeg) throw ToolFailure("the agent's frame could not be scaled down");
        resized = std::move(*jpeg);
    }
    if (size != space_->image()) movedTo_.reset();
    space_.emplace(space_->display(), size);
    const auto& jpeg = resized.empty() ? frame.jpeg : resized;
    std::string text = "screenshot " + sizeText(size) + " of the " + sizeText(space_->display()) +
                       " display; x, y of every tool are pixels of this screenshot";
    if (!note.empty()) text = note + "\n" + text;
    return {{"content", json::array({{{"type", "image"}, {"data", base64::encode(jpeg)}, {"mimeType", "image/jpeg"}},
                                     textContent(text)})}};
}

json DesktopTools::screenshot() {
    auto& a = agent({.screen = true});
    const auto frame = ScreenFeed(a, kScreenshotQuality).grab(captureScaleFor(space_->display(), options_.limits));
    return imageResult(frame, "");
}

json DesktopTools::zoom(const json& arguments) {
    auto& a = agent({.screen = true});
    const Size image = space_->image();
    const int x = pixelIn(arguments, "x", image.width), y = pixelIn(arguments, "y", image.height);
    const double width = number(arguments, "width", 1), height = number(arguments, "height", 1);
    if (x + width > image.width || y + height > image.height)
        throw InvalidArguments("the region reaches past the last screenshot (" + sizeText(image) + ")");

    const auto frame = ScreenFeed(a, kZoomQuality).grab(1.0);
    const double sx = static_cast<double>(frame.width) / image.width;
    const double sy = static_cast<double>(frame.height) / image.height;
    const int left = static_cast<int>(std::floor(x * sx)), top = static_cast<int>(std::floor(y * sy));
    const Region region{left, top, std::max(1, static_cast<int>(std::ceil((x + width) * sx)) - left),
                        std::max(1, static_cast<int>(std::ceil((y + height) * sy)) - top)};
    const Size shown = options_.limits.fit({region.width, region.height});
    const auto jpeg = reencodeRegion(frame.jpeg, region, shown, kZoomQuality);
    if (!jpeg) throw ToolFailure("the region could not be cut from the agent's frame");
    const std::string text = "zoom of the region " + std::to_string(x) + "," + std::to_string(y) + " " +
                             sizeText({static_cast<int>(width), static_cast<int>(height)}) +
                             " of the last screenshot, shown at " + sizeText(shown) +
                             "; x, y of every tool stay pixels of the last screenshot";
    return {{"content", json::array({{{"type", "image"}, {"data", base64::encode(*jpeg)}, {"mimeType", "image/jpeg"}},
                                     textContent(text)})}};
}

void DesktopTools::moveTo(int x, int y) {
    agent_->send(CommandLine::moveTo(space_->fractionX(x), space_->fractionY(y)));
    movedTo_.emplace(x, y);
}

json DesktopTools::afterAction(std::string done) {
    if (!options_.screenshotAfterActions) return textResult(done);
    auto& a = agent({.screen = true, .input = true});
    const auto settled = ScreenFeed(a, kScreenshotQuality)
                             .settle(captureScaleFor(space_->display(), options_.limits), kQuietPeriod,
                                     kSettleAfterAction);
    if (!settled.settled) done += " (the screen was still changing after 3 s)";
    return imageResult(settled.frame, done);
}

json DesktopTools::click(const json& arguments) {
    agent({.input = true});
    const int x = pixelIn(arguments, "x", space_->image().width), y = pixelIn(arguments, "y", space_->image().height);
    const Button button = buttonOf(arguments);
    const int count = static_cast<int>(number(arguments, "count", 1));
    moveTo(x, y);
    if (count == 1) agent_->send(CommandLine::click(button, ButtonAction::Click));
    if (count >= 2) agent_->send(CommandLine::click(button, ButtonAction::DoubleClick));
    if (count == 3) agent_->send(CommandLine::click(button, ButtonAction::Click));
    return afterAction("clicked " + arguments.value("button", "left") + " " + std::to_string(count) + "x at " +
                       std::to_string(x) + "," + std::to_string(y));
}

json DesktopTools::move(const json& arguments) {
    agent({.input = true});
    const int x = pixelIn(arguments, "x", space_->image().width), y = pixelIn(arguments, "y", space_->image().height);
    moveTo(x, y);
    return afterAction("moved the pointer to " + std::to_string(x) + "," + std::to_string(y));
}

json DesktopTools::drag(const json& arguments) {
    agent({.input = true});
    const Size image = space_->image();
    const int x = pixelIn(arguments, "x", image.width), y = pixelIn(arguments, "y", image.height);
    const int toX = pixelIn(arguments, "to_x", image.width), toY = pixelIn(arguments, "to_y", image.height);
    const Button button = buttonOf(arguments);
    moveTo(x, y);
    agent_->send(CommandLine::click(button, ButtonAction::Down));
    for (int step = 1; step <= kDragSteps; ++step) {
        const double t = static_cast<double>(step) / kDragSteps;
        agent_->send(CommandLine::moveTo(space_->fractionX(x) + t * (space_->fractionX(toX) - space_->fractionX(x)),
                                         space_->fractionY(y) + t * (space_->fractionY(toY) - space_->fractionY(y))));
    }
    agent_->send(CommandLine::click(button, ButtonAction::Up));
    movedTo_.emplace(toX, toY);
    return afterAction("dragged from " + std::to_string(x) + "," + std::to_string(y) + " to " + std::to_string(toX) +
                       "," + std::to_string(toY));
}

json DesktopTools::scroll(const json& arguments) {
    agent({.input = true});
    const int x = pixelIn(arguments, "x", space_->image().width), y = pixelIn(arguments, "y", space_->image().height);
    const std::string direction = arguments["direction"];
    const int amount = static_cast<int>(number(arguments, "amount", 3));
    // The agent's amounts are positive up and left.
    const int horizontal = direction == "left" ? kWheelClickPixels : direction == "right" ? -kWheelClickPixels : 0;
    const int vertical = direction == "up" ? kWheelClickPixels : direction == "down" ? -kWheelClickPixels : 0;
    moveTo(x, y);
    for (int click = 0; click < amount; ++click) agent_->send(CommandLine::scroll(horizontal, vertical));
    return afterAction("scrolled " + direction + " by " + std::to_string(amount) + " at " + std::to_string(x) + "," +
                       std::to_string(y));
}

json DesktopTools::type(const json& arguments) {
    agent({.input = true});
    const std::string& text = arguments["text"].get_ref<const std::string&>();
    agent_->type(text);
    return afterAction("typed " + std::to_string(text.size()) + " bytes of text");
}

json DesktopTools::key(const json& arguments) {
    const auto chords = parseKeyChords(arguments["keys"].get_ref<const std::string&>());
    if (const auto* error = std::get_if<KeyNameError>(&chords)) throw InvalidArguments(error->message);
    agent({.input = true});
    for (const auto& chord : std::get<KeyChords>(chords)) agent_->send(CommandLine::keyChord(chord));
    return afterAction("pressed " + arguments["keys"].get<std::string>());
}

json DesktopTools::cursorPosition() {
    auto& a = agent({.screen = true});
    const auto frame = ScreenFeed(a, kScreenshotQuality).grab(captureScaleFor(space_->display(), options_.limits));
    int x = space_->pointerX(frame.cursorX, frame.width), y = space_->pointerY(frame.cursorY, frame.height);
    // Still where the last move put it, as far as the frame can tell.
    if (movedTo_ && std::abs(movedTo_->first - x) <= 1 && std::abs(movedTo_->second - y) <= 1)
        std::tie(x, y) = *movedTo_;
    return textResult(std::to_string(x) + "," + std::to_string(y));
}

json DesktopTools::clipboardGet() {
    auto& a = agent({});
    a.send(CommandLine::clipboardGet());
    const std::string reply = replyText(a, "CLIP|", "CLIP_GET");
    const auto text = base64::decode(std::string_view(reply).substr(5));
    if (!text) throw ToolFailure("the agent's clipboard reply was not Base64");
    return textResult(*text);
}

json DesktopTools::clipboardSet(const json& arguments) {
    const std::string& text = arguments["text"].get_ref<const std::string&>();
    const auto command = [&] {
        try {
            return CommandLine::clipboardSet(text);
        } catch (const client::InvalidCommand&) {
            throw InvalidArguments("text is longer than the clipboard takes (1,048,576 bytes of UTF-8)");
        }
    }();
    auto& a = agent({});
    a.send(command);
    replyText(a, "OK|CLIP_SET", "CLIP_SET (the clipboard could not be written)");
    return textResult("the clipboard holds the text (" + std::to_string(text.size()) + " bytes)");
}

json DesktopTools::wait(const json& arguments) {
    auto& a = agent({.screen = true});
    const double seconds = number(arguments, "seconds", 3);
    const auto settled = ScreenFeed(a, kScreenshotQuality)
                             .settle(captureScaleFor(space_->display(), options_.limits), kQuietPeriod,
                                     duration_cast<milliseconds>(duration<double>(seconds)));
    if (settled.settled)
        return textResult(settled.changed ? "the screen changed and has now been still for 0.3 s"
                                          : "the screen did not change (still for 0.3 s)");
    return textResult(settled.changed ? "the screen changed and was still changing when the time was up"
                                      : "the screen did not change in the time given");
}

}  // namespace kestrim::tool::mcp
