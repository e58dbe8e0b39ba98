// Whole command lines of any bytes through the agent on the simulated
// desktop. The only packets a command may cause are the replies the protocol
// allows; every event posted is well formed and inside the main display;
// after RELEASE_ALL nothing is held.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base64.h"
#include "tests/support/sim_agent.h"

namespace {

using kestrim::test::SimAgent;

bool allowedText(const std::string& text) {
    if (text == "OK|CLIP_SET" || text == "PERM|SCREEN=0" || text == "PERM|SCREEN=1") return true;
    return text.rfind("CLIP|", 0) == 0 && kestrim::base64::decode(std::string_view(text).substr(5));
}

bool inside(double x, double y) { return x >= 0 && x <= 1439 && y >= 0 && y <= 899; }

// A button pressed while K|chord|down holds modifiers carries their flags, and no others.
bool buttonFlagsFit(std::string rest) {
    if (rest.starts_with(" click=1") || rest.starts_with(" click=2")) rest.erase(0, 8);
    if (rest.empty()) return true;
    unsigned long long flags = 0;
    int consumed = 0;
    if (std::sscanf(rest.c_str(), " flags=0x%llx%n", &flags, &consumed) != 1 || static_cast<size_t>(consumed) != rest.size())
        return false;
    const unsigned long long modifiers =
        kestrim::kFlagShift | kestrim::kFlagControl | kestrim::kFlagAlternate | kestrim::kFlagCommand;
    return flags != 0 && (flags & ~modifiers) == 0;
}

bool wellFormed(const std::string& e) {
    unsigned type = 0, button = 0, code = 0;
    double x = 0, y = 0;
    int w1 = 0, w2 = 0, w3 = 0, consumed = 0;
    if (std::sscanf(e.c_str(), "mouse %u (%lf,%lf) button=%u%n", &type, &x, &y, &button, &consumed) == 4) {
        const std::string rest = e.substr(static_cast<size_t>(consumed));
        const bool typeFitsButton = ((type == 1 || type == 2 || type == 5 || type == 6) && button == 0) ||
                                    ((type == 3 || type == 4 || type == 7) && button == 1) ||
                                    ((type == 25 || type == 26 || type == 27) && button == 2);
        return typeFitsButton && inside(x, y) && buttonFlagsFit(rest);
    }
    if (std::sscanf(e.c_str(), "scroll %d %d %d", &w1, &w2, &w3) == 3)
        return std::abs(w1) <= 2000 && std::abs(w2) <= 2000 && w3 == 0;
    if (std::sscanf(e.c_str(), "key %u", &code) == 1) {
        if (e.find(" flags=0x") == std::string::npos) return false;  // never the system's modifiers
        const size_t text = e.find(" text=[");
        if (text != std::string::npos) return code == 0 && (e.size() - text - 8 + 1) / 5 <= 20;
        return code <= 127;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimAgent sim;
    sim.agent().announce();
    sim.clearOutput();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const size_t end = std::min(input.find('\n'), input.size());
        sim.execute(input.substr(0, end));
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    sim.execute("RELEASE_ALL");
    for (const auto& packet : sim.packets()) {
        if (const auto* text = std::get_if<kestrim::client::TextLine>(&packet); text && !allowedText(text->text))
            __builtin_trap();
    }
    for (const auto& event : sim.desktop().posted())
        if (!wellFormed(event)) __builtin_trap();
    const auto held = sim.agent().state().takeHeldInput();
    if (!held.buttons.empty() || !held.keys.empty()) __builtin_trap();
    return 0;
}
