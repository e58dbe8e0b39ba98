#include "tool/mcp/tool_catalog.h"

namespace kestrim::tool::mcp {
namespace {

json pixel(const char* what) { return {{"type", "integer"}, {"minimum", 0}, {"description", what}}; }

json objectSchema(json properties, std::vector<std::string> required) {
    json schema{{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
    if (!required.empty()) schema["required"] = std::move(required);
    return schema;
}

json integers(std::vector<std::string> names) {
    json properties = json::object();
    for (const auto& name : names) properties[name] = {{"type", "integer"}};
    return objectSchema(std::move(properties), std::move(names));
}

const json kButton = {{"type", "string"}, {"enum", {"left", "right", "middle"}}, {"default", "left"}};
const json kModifiers = {{"type", "array"},
                         {"items", {{"type", "string"}, {"enum", {"shift", "ctrl", "alt", "super"}}}},
                         {"uniqueItems", true},
                         {"description", "keys held down during the click"}};
const json kChord = {{"type", "string"},
                     {"minLength", 1},
                     {"maxLength", 200},
                     {"description", "one chord such as \"shift\" or \"ctrl+alt\""}};

constexpr const char* kKeyNames =
    "Names: ctrl, shift, alt, cmd (super, meta, win), letters, digits, Return (enter), Tab, space, BackSpace, "
    "Delete, Insert, Escape (esc), Home, End, PageUp, PageDown, Left, Right, Up, Down, Menu, F1..F20, the keypad "
    "(KP0..KP9, KPEnter, KPPlus, KPMinus, KPMultiply, KPDivide, KPDecimal, KPEqual), VolumeUp, VolumeDown, Mute.";

std::vector<ToolDefinition> makeCatalog() {
    const json x = pixel("x in pixels of the last screenshot");
    const json y = pixel("y in pixels of the last screenshot");
    const json optionalX = pixel("x in pixels of the last screenshot (the pointer's position when x and y are left out)");
    const json optionalY = pixel("y in pixels of the last screenshot (the pointer's position when x and y are left out)");
    return {
        {.name = "screenshot",
         .title = "Screenshot",
         .description = "Takes a screenshot of the main display (JPEG). Every x, y the other tools take or give is a "
                        "pixel of the screenshot; its size depends on the display alone, and its text part gives it "
                        "and the display's.",
         .inputSchema = objectSchema(json::object(), {}),
         .outputSchema = integers({"width", "height", "display_width", "display_height"}),
         .readOnly = true},
        {.name = "zoom",
         .title = "Zoom into a region",
         .description = "Shows a region of the screenshot (x, y, width, height in its pixels) at the display's full "
                        "resolution, to read small text.",
         .inputSchema = objectSchema({{"x", x},
                                      {"y", y},
                                      {"width", {{"type", "integer"}, {"minimum", 1}}},
                                      {"height", {{"type", "integer"}, {"minimum", 1}}}},
                                     {"x", "y", "width", "height"}),
         .readOnly = true},
        {.name = "click",
         .title = "Click",
         .description = "Moves the pointer to x, y and clicks (count 2 double-clicks, 3 triple-clicks), with "
                        "modifiers held if given (shift+click, ctrl+click).",
         .inputSchema = objectSchema({{"x", x},
                                      {"y", y},
                                      {"button", kButton},
                                      {"count", {{"type", "integer"}, {"minimum", 1}, {"maximum", 3}, {"default", 1}}},
                                      {"modifiers", kModifiers}},
                                     {"x", "y"})},
        {.name = "move",
         .title = "Move the pointer",
         .description = "Moves the pointer to x, y.",
         .inputSchema = objectSchema({{"x", x}, {"y", y}}, {"x", "y"}),
         .destructive = false,
         .idempotent = true},
        {.name = "drag",
         .title = "Drag",
         .description = "Presses a button at x, y, moves to to_x, to_y and releases it there.",
         .inputSchema = objectSchema({{"x", x}, {"y", y}, {"to_x", x}, {"to_y", y}, {"button", kButton}},
                                     {"x", "y", "to_x", "to_y"})},
        {.name = "mouse_down",
         .title = "Press a mouse button",
         .description = "Presses a button (at x, y when given) and holds it until mouse_up or release_all; moves in "
                        "between drag.",
         .inputSchema = objectSchema({{"x", optionalX}, {"y", optionalY}, {"button", kButton}}, {})},
        {.name = "mouse_up",
         .title = "Release a mouse button",
         .description = "Releases a button held by mouse_down (at x, y when given).",
         .inputSchema = objectSchema({{"x", optionalX}, {"y", optionalY}, {"button", kButton}}, {})},
        {.name = "scroll",
         .title = "Scroll",
         .description = "Moves the pointer to x, y and turns the wheel by amount clicks (3 unless given).",
         .inputSchema = objectSchema(
             {{"x", x},
              {"y", y},
              {"direction", {{"type", "string"}, {"enum", {"up", "down", "left", "right"}}}},
              {"amount", {{"type", "integer"}, {"minimum", 1}, {"maximum", 100}, {"default", 3}}}},
             {"x", "y", "direction"})},
        {.name = "type",
         .title = "Type text",
         .description = "Types text into the focused window: any Unicode, whatever the keyboard layout; a line break "
                        "presses Return and a tab Tab. Characters no keyboard can type (control characters such as "
                        "NUL or ESC, non-characters) are skipped, and the result says which.",
         .inputSchema = objectSchema({{"text", {{"type", "string"}, {"minLength", 1}}}}, {"text"})},
        {.name = "key",
         .title = "Press keys",
         .description = std::string("Presses a key chord such as \"ctrl+shift+t\", \"Return\" or \"alt+F4\", or "
                                    "several separated by spaces, one after another. ") +
                        kKeyNames,
         .inputSchema = objectSchema({{"keys", {{"type", "string"}, {"minLength", 1}, {"maxLength", 1000}}}}, {"keys"})},
        {.name = "key_down",
         .title = "Hold keys",
         .description = std::string("Presses the keys of one chord and holds them until key_up or release_all, for "
                                    "clicks and keys with a modifier held. ") +
                        kKeyNames,
         .inputSchema = objectSchema({{"keys", kChord}}, {"keys"})},
        {.name = "key_up",
         .title = "Release keys",
         .description = "Releases the keys of a chord held by key_down.",
         .inputSchema = objectSchema({{"keys", kChord}}, {"keys"})},
        {.name = "release_all",
         .title = "Release everything held",
         .description = "Releases every button and key that mouse_down and key_down hold.",
         .inputSchema = objectSchema(json::object(), {}),
         .destructive = false,
         .idempotent = true},
        {.name = "cursor_position",
         .title = "Pointer position",
         .description = "Gives the pointer's position as \"x,y\" in pixels of the screenshot.",
         .inputSchema = objectSchema(json::object(), {}),
         .outputSchema = integers({"x", "y"}),
         .readOnly = true},
        {.name = "clipboard_get",
         .title = "Read the clipboard",
         .description = "Gives the clipboard's text.",
         .inputSchema = objectSchema(json::object(), {}),
         .readOnly = true},
        {.name = "clipboard_set",
         .title = "Write the clipboard",
         .description = "Puts text on the clipboard.",
         .inputSchema = objectSchema({{"text", {{"type", "string"}}}}, {"text"}),
         .idempotent = true},
        // At most 30 s: well inside the minute clients commonly wait for an answer.
        {.name = "wait",
         .title = "Wait for the screen",
         .description = "Waits until the screen has been still for 0.3 s (until \"still\", the default), or until it "
                        "has changed and then been still for 0.3 s (until \"change\", after a click that opens a "
                        "window), or until seconds (3 unless given) have passed; says whether it changed meanwhile. "
                        "Use it after an action instead of a fixed sleep.",
         .inputSchema = objectSchema(
             {{"until", {{"type", "string"}, {"enum", {"still", "change"}}, {"default", "still"}}},
              {"seconds", {{"type", "number"}, {"minimum", 0}, {"maximum", 30}, {"default", 3}}}},
             {}),
         .outputSchema = objectSchema({{"changed", {{"type", "boolean"}}}, {"still", {{"type", "boolean"}}}},
                                      {"changed", "still"}),
         .readOnly = true},
    };
}

const std::vector<ToolDefinition>& allTools() {
    static const std::vector<ToolDefinition> catalog = makeCatalog();
    return catalog;
}

}  // namespace

std::vector<const ToolDefinition*> toolCatalog(bool readOnly) {
    std::vector<const ToolDefinition*> tools;
    for (const auto& tool : allTools())
        if (tool.readOnly || !readOnly) tools.push_back(&tool);
    return tools;
}

const ToolDefinition* findTool(const std::string& name, bool readOnly) {
    for (const auto* tool : toolCatalog(readOnly))
        if (tool->name == name) return tool;
    return nullptr;
}

json describeTool(const ToolDefinition& tool, bool structured) {
    json annotations{{"title", tool.title}, {"readOnlyHint", tool.readOnly}};
    if (!tool.readOnly) {
        annotations["destructiveHint"] = tool.destructive;
        annotations["idempotentHint"] = tool.idempotent;
    }
    json described{{"name", tool.name},
                   {"title", tool.title},
                   {"description", tool.description},
                   {"inputSchema", tool.inputSchema},
                   {"annotations", std::move(annotations)}};
    if (structured && tool.outputSchema) described["outputSchema"] = *tool.outputSchema;
    return described;
}

}  // namespace kestrim::tool::mcp
