#include "tool/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tool/tool_error.h"

namespace kestrim::tool {

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--") || w == "--") {
            positional_.push_back(w);
            continue;
        }
        const std::string name = w.substr(2);
        if (std::find(flagOptions.begin(), flagOptions.end(), name) != flagOptions.end()) {
            flags_[name] = true;
        } else if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
            if (i + 1 >= words.size()) throw ToolError(kUsage, "--" + name + " needs a value");
            values_[name] = words[++i];
        } else {
            throw ToolError(kUsage, "unknown option " + w);
        }
    }
}

double Arguments::number(const std::string& name, double fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : parseNumber(it->second, "--" + name);
}

std::optional<std::string> Arguments::text(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

double parseNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw ToolError(kUsage, what + " must be a number, not \"" + text + "\"");
    return value;
}

}  // namespace kestrim::tool
