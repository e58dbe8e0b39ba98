#include "tool/view/page_messages.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/utf8.h"

namespace kestrim::tool::view {
namespace {

using client::Button;
using client::ButtonAction;
using client::CommandLine;
using client::PointAction;

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t bar = line.find('|');
        out.push_back(line.substr(0, bar));
        if (bar == std::string_view::npos) return out;
        line.remove_prefix(bar + 1);
    }
}

template <typename Number>
Number number(std::string_view text) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw BadPageMessage("not a number: " + std::string(text));
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(value)) throw BadPageMessage("not a finite number");
    }
    return value;
}

std::string decoded(std::string_view text) {
    auto bytes = base64::decode(text);
    if (!bytes) throw BadPageMessage("bad Base64");
    return std::move(*bytes);
}

template <typename Value, size_t N>
Value named(std::string_view name, const std::pair<std::string_view, Value> (&table)[N]) {
    for (const auto& [key, value] : table)
        if (key == name) return value;
    throw BadPageMessage("unknown word: " + std::string(name));
}

constexpr std::pair<std::string_view, PointAction> kPointActions[] = {
    {"click", PointAction::Click}, {"rclick", PointAction::RightClick}, {"dbl", PointAction::DoubleClick},
    {"down", PointAction::Down},   {"up", PointAction::Up}};
constexpr std::pair<std::string_view, Button> kButtons[] = {
    {"left", Button::Left}, {"right", Button::Right}, {"middle", Button::Middle}};
constexpr std::pair<std::string_view, ButtonAction> kButtonActions[] = {
    {"click", ButtonAction::Click}, {"dbl", ButtonAction::DoubleClick}, {"down", ButtonAction::Down},
    {"up", ButtonAction::Up}};

CommandLine inputCommand(const std::vector<std::string_view>& f) {
    const std::string_view keyword = f[0];
    const auto arity = [&](size_t n) {
        if (f.size() != n) throw BadPageMessage(std::string(keyword) + " with the wrong number of fields");
    };
    if (keyword == "M") {
        arity(3);
        return CommandLine::moveBy(number<double>(f[1]), number<double>(f[2]));
    }
    if (keyword == "A") {
        if (f.size() != 3 && f.size() != 4) throw BadPageMessage("A with the wrong number of fields");
        const double x = number<double>(f[1]), y = number<double>(f[2]);
        if (x < 0 || x > 1 || y < 0 || y > 1) throw BadPageMessage("A outside the display");
        std::optional<PointAction> action;
        if (f.size() == 4) action = named(f[3], kPointActions);
        return CommandLine::moveTo(x, y, action);
    }
    if (keyword == "C") {
        arity(3);
        return CommandLine::click(named(f[1], kButtons), named(f[2], kButtonActions));
    }
    if (keyword == "S") {
        arity(3);
        return CommandLine::scroll(number<int32_t>(f[1]), number<int32_t>(f[2]));
    }
    if (keyword == "K") {
        arity(2);
        return CommandLine::keyChord(f[1]);
    }
    if (keyword == "CLIP_SET") {
        arity(2);
        return CommandLine::clipboardSet(decoded(f[1]));
    }
    if (keyword == "CLIP_GET") {
        arity(1);
        return CommandLine::clipboardGet();
    }
    throw BadPageMessage("unknown message kind: " + std::string(keyword.substr(0, 32)));
}

}  // namespace

PageMessage parsePageMessage(std::string_view text) {
    using Kind = PageMessage::Kind;
    if (text.size() > kMaxPageMessageBytes) throw BadPageMessage("message too large");
    if (text == "ACK") return {Kind::FrameDrawn, std::nullopt, {}};
    if (text == "JOIN") return {Kind::Join, std::nullopt, {}};
    if (text == "PONG") return {Kind::Pong, std::nullopt, {}};
    if (text == "RELEASE_ALL") return {Kind::Release, std::nullopt, {}};
    if (text == "KEYFRAME") return {Kind::Keyframe, CommandLine::keyframe(), {}};
    if (text.starts_with("T|")) {
        std::string typed = decoded(text.substr(2));
        if (typed.size() > kMaxTypedBytes) throw BadPageMessage("T text over " + std::to_string(kMaxTypedBytes) + " bytes");
        if (!isValidUtf8(typed)) throw BadPageMessage("T text is not valid UTF-8");
        return {Kind::Typing, std::nullopt, std::move(typed)};
    }
    try {
        return {Kind::Input, inputCommand(fields(text)), {}};
    } catch (const client::InvalidCommand& e) {
        throw BadPageMessage(e.what());
    }
}

}  // namespace kestrim::tool::view
