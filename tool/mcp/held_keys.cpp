#include "tool/mcp/held_keys.h"

#include <map>

namespace kestrim::tool::mcp {

std::string joinedKeys(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : "+") + name;
    return out;
}

HeldKeys::HeldKeys(CallContext& context, const std::vector<std::string>& modifiers) : context_(context) {
    static const std::map<std::string, std::string> agentNames = {
        {"shift", "SHIFT"}, {"ctrl", "CTRL"}, {"alt", "ALT"}, {"super", "CMD"}};
    for (const auto& name : modifiers) chord_ += (chord_.empty() ? "" : "+") + agentNames.at(name);
    if (!chord_.empty()) context_.send(client::CommandLine::holdKeys(chord_));
}

HeldKeys::~HeldKeys() {
    if (chord_.empty()) return;
    try {
        context_.send(client::CommandLine::releaseKeys(chord_));
    } catch (const std::exception&) {
        // The agent has gone, and released everything as it went.
    }
}

}  // namespace kestrim::tool::mcp
