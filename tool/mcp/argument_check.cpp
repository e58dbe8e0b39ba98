#include "tool/mcp/argument_check.h"

#include <cmath>

namespace kestrim::tool::mcp {
namespace {

// Integral doubles this small print exactly as integers.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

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

std::string choices(const json& allowed) {
    std::string out;
    for (const auto& choice : allowed) out += (out.empty() ? "" : ", ") + choice.get<std::string>();
    return out;
}

std::optional<std::string> typeProblem(const std::string& name, const std::string& type, const json& value) {
    const bool fits = type == "integer" ? isInteger(value)
                      : type == "number" ? value.is_number()
                      : type == "string" ? value.is_string()
                      : type == "boolean" ? value.is_boolean()
                      : type == "array"   ? value.is_array()
                                          : true;
    if (fits) return std::nullopt;
    return name + " must be " + (type == "integer" || type == "array" ? "an " : "a ") + type + ", not " + shownValue(value);
}

std::optional<std::string> valueProblem(const std::string& name, const json& schema, const json& value) {
    if (auto problem = typeProblem(name, schema.value("type", ""), value)) return problem;
    if (value.is_number()) {
        const double d = value.get<double>();
        if (schema.contains("minimum") && d < schema["minimum"].get<double>())
            return name + " must be at least " + shownValue(schema["minimum"]) + ", not " + shownValue(value);
        if (schema.contains("maximum") && d > schema["maximum"].get<double>())
            return name + " must be at most " + shownValue(schema["maximum"]) + ", not " + shownValue(value);
    }
    if (value.is_string()) {
        const size_t length = codePoints(value.get<std::string>());
        if (schema.contains("minLength") && length < schema["minLength"].get<size_t>())
            return name + " must not be empty";
        if (schema.contains("maxLength") && length > schema["maxLength"].get<size_t>())
            return name + " must be at most " + shownValue(schema["maxLength"]) + " characters long";
    }
    if (schema.contains("enum")) {
        bool listed = false;
        for (const auto& allowed : schema["enum"]) listed |= allowed == value;
        if (!listed) return name + " must be one of " + choices(schema["enum"]) + ", not " + shownValue(value);
    }
    if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string element = name + "[" + std::to_string(i) + "]";
            if (auto problem = valueProblem(element, schema["items"], value[i])) return problem;
            for (size_t j = 0; j < i && schema.value("uniqueItems", false); ++j)
                if (value[j] == value[i]) return name + " names " + shownValue(value[i]) + " twice";
        }
    }
    return std::nullopt;
}

}  // namespace

std::string shownValue(const json& value) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < kExactIntegers)
            return std::to_string(static_cast<long long>(d));
    }
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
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
