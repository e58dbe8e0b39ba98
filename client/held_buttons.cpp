#include "client/held_buttons.h"

namespace kestrim::client {

void HeldButtons::apply(OriginId origin, const CommandLine& line) {
    if (line.releasesEverything()) {
        for (auto& holders : holders_) holders.clear();
        return;
    }
    const auto& change = line.buttonChange();
    if (!change) return;
    auto& holders = holders_[index(change->button)];
    if (change->held) {
        holders.insert(origin);
    } else {
        holders.clear();
    }
}

std::vector<CommandLine> HeldButtons::releaseFor(OriginId origin) {
    std::vector<CommandLine> releases;
    for (const Button button : kButtons) {
        auto& holders = holders_[index(button)];
        if (holders.erase(origin) == 1 && holders.empty())
            releases.push_back(CommandLine::click(button, ButtonAction::Up));
    }
    return releases;
}

bool HeldButtons::holds(OriginId origin) const {
    for (const auto& holders : holders_)
        if (holders.contains(origin)) return true;
    return false;
}

}  // namespace kestrim::client
