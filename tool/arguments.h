#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::tool {

// A subcommand's arguments: positional words and --name value options.
class Arguments {
public:
    // `valueOptions` take a value; any other --name is refused.
    Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flagOptions = {});

    const std::vector<std::string>& positional() const { return positional_; }
    bool flag(const std::string& name) const { return flags_.contains(name); }
    double number(const std::string& name, double fallback) const;
    std::optional<std::string> text(const std::string& name) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::map<std::string, bool> flags_;
};

double parseNumber(const std::string& text, const std::string& what);

}  // namespace kestrim::tool
