#include "tool/mcp/tool_catalog.h"

#include <cmath>

namespace kestrim::tool::mcp {
namespace {

json pixel(const char* what) {
    return {{"type", "integer"}, {"minimum", 0}, {"description", what}};
}

json objectSchema(json properties, std::vector<std::string> required) {
    json schema{{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
    if (!required.empty()) schema["required"] = std::move(required);
    return schema;
}

const json kButton = {{"type", "string"}, {"enum", {"left", "right", "middle"}}, {"default", "left"}};

std::vector<ToolDefinition> makeCatalog() {
    const json x = pixel("x in pixels of the last screenshot");
    const json y = pixel("y in pixels of the last screenshot");
    return {
        {"screenshot",
         "Takes a screenshot of the main display (JPEG). Every x, y the other tools take or give is a pixel of "
         "the last screenshot; its text part gives its size and the display's.",
         objectSchema(json::object(), {})},
        {"zoom",
         "Shows a region of the last screenshot (x, y, width, height in its pixels) at the display's full "
         "resolution, to read small text.",
         objectSchema({{"x", x},
                       {"y", y},
                       {"width", {{"type", "integer"}, {"minimum", 1}}},
                       {"height", {{"type", "integer"}, {"minimum", 1}}}},
                      {"x", "y", "width", "height"})},
        {"click", "Moves the pointer to x, y and clicks (count 2 double-clicks, 3 triple-clicks).",
         objectSchema({{"x", x},
                       {"y", y},
                       {"button", kButton},
                       {"count", {{"type", "integer"}, {"minimum", 1}, {"maximum", 3}, {"default", 1}}}},
                      {"x", "y"})},
        {"move", "Moves the pointer to x, y.", objectSchema({{"x", x}, {"y", y}}, {"x", "y"})},
        {"drag", "Presses a button at x, y, moves to to_x, to_y and releases it there.",
         objectSchema({{"x", x}, {"y", y}, {"to_x", x}, {"to_y", y}, {"button", kButton}},
                      {"x", "y", "to_x", "to_y"})},
        {"scroll", "Moves the pointer to x, y and turns the wheel by amount clicks (3 unless given).",
         objectSchema({{"x", x},
                       {"y", y},
                       {"direction", {{"type", "string"}, {"enum", {"up", "down", "left", "right"}}}},
                       {"amount", {{"type", "integer"}, {"minimum", 1}, {"maximum", 100}, {"default", 3}}}},
                      {"x", "y", "direction"})},
        {"type",
         "Types text into the focused window: any Unicode, whatever the keyboard layout; line breaks press "
         "Return and tabs Tab.",
         objectSchema({{"text", {{"type", "string"}, {"minLength", 1}}}}, {"text"})},
        {"key",
         "Presses a key chord such as \"ctrl+shift+t\", \"Return\" or \"alt+F4\", or several separated by spaces, "
         "one after another. Names: ctrl, shift, alt, cmd (super, meta, win), letters, digits, Return (enter), "
         "Tab, space, BackSpace, Delete, Escape (esc), Home, End, PageUp, PageDown, Left, Right, Up, Down, F1..F12.",
         objectSchema({{"keys", {{"type", "string"}, {"minLength", 1}, {"maxLength", 1000}}}}, {"keys"})},
        {"cursor_position", "Gives the pointer's position as \"x,y\" in pixels of the last screenshot.",
         objectSchema(json::object(), {})},
        {"clipboard_get", "Gives the clipboard's text.", objectSchema(json::object(), {})},
        {"clipboard_set", "Puts text on the clipboard.",
         objectSchema({{"text", {{"type", "string"}}}}, {"text"})},
        // At most 30 s: well inside the minute clients commonly wait for an answer.
        {"wait",
         "Waits until the screen has been still for 0.3 s, or until seconds (3 unless given) have passed, and "
         "says whether it changed meanwhile. Use it after an action instead of a fixed sleep.",
         objectSchema({{"seconds", {{"type", "number"}, {"minimum", 0}, {"maximum", 30}, {"default", 3}}}}, {})},
    };
}

bool isInteger(const json& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double d = value.get<double>();
    return std::isfinite(d) && std::floor(d) == d && std::abs(d) < 1e15;
}

size_t codePoints(const std::string& utf8) {
    size_t count = 0;
    for (const unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

std::string shown(const json& value) { return value.dump(); }

std::optional<std::string> valueProblem(const std::string& name, const json& schema, const json& value) {
    const std::string type = schema.value("type", "");
    if (type == "integer" && !isInteger(value)) return name + " must be an integer, not " + shown(value);
    if (type == "number" && !value.is_number()) return name + " must be a number, not " + shown(value);
    if (type == "string" && !value.is_string()) return name + " must be a string, not " + shown(value);
    if (value.is_number()) {
        const double d = value.get<double>();
        if (schema.contains("minimum") && d < schema["minimum"].get<double>())
            return name + " must be at least " + shown(schema["minimum"]) + ", not " + shown(value);
        if (schema.contains("maximum") && d > schema["maximum"].get<double>())
            return name + " must be at most " + shown(schema["maximum"]) + ", not " + shown(value);
    }
    if (value.is_string()) {
        const size_t length = codePoints(value.get<std::string>());
        if (schema.contains("minLength") && length < schema["minLength"].get<size_t>())
            return name + " must not be empty";
        if (schema.contains("maxLength") && length > schema["maxLength"].get<size_t>())
            return name + " must be at most " + shown(schema["maxLength"]) + " characters long";
    }
    if (schema.contains("enum")) {
        bool listed = false;
        for (const auto& allowed : schema["enum"]) listed |= allowed == value;
        if (!listed) {
            std::string choices;
            for (const auto& allowed : schema["enum"]) choices += (choices.empty() ? "" : ", ") + allowed.get<std::string>();
            return name + " must be one of " + choices + ", not " + shown(value);
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<ToolDefinition>& toolCatalog() {
    static const std::vector<ToolDefinition> catalog = makeCatalog();
    return catalog;
}

const ToolDefinition* findTool(const std::string& name) {
    for (const auto& tool : toolCatalog())
        if (tool.name == name) return &tool;
    return nullptr;
}

std::optional<std::string> argumentProblem(const ToolDefinition& tool, const json& arguments) {
    if (!arguments.is_object()) return "arguments must be an object";
    const json& properties = tool.inputSchema["properties"];
    for (const auto& [name, value] : arguments.items()) {
        if (!properties.contains(name)) return "unknown argument \"" + name + "\" for " + tool.name;
        if (auto problem = valueProblem(name, properties[name], value)) return problem;
    }
    for (const auto& name : tool.inputSchema.value("required", json::array())) {
        if (!arguments.contains(name.get<std::string>()))
            return tool.name + " needs " + name.get<std::string>();
    }
    return std::nullopt;
}

}  // namespace kestrim::tool::mcp
