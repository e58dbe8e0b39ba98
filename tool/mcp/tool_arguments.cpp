#include "tool/mcp/tool_arguments.h"

#include <map>

#include "tool/mcp/argument_check.h"
#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {

double number(const json& arguments, const char* name, double fallback) {
    const auto found = arguments.find(name);
    return found == arguments.end() ? fallback : found->get<double>();
}

int pixelIn(const json& arguments, const char* name, int size) {
    const double value = number(arguments, name, 0);
    if (value < 0 || value >= size) {
        throw InvalidArguments(std::string(name) + " = " + shownValue(value) + " is outside the screenshot (0.." +
                               std::to_string(size - 1) + ")");
    }
    return static_cast<int>(value);
}

client::Button buttonOf(const json& arguments) {
    static const std::map<std::string, client::Button> buttons = {
        {"left", client::Button::Left}, {"right", client::Button::Right}, {"middle", client::Button::Middle}};
    return buttons.at(arguments.value("button", "left"));
}

}  // namespace kestrim::tool::mcp
