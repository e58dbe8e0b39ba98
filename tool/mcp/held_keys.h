#pragma once

#include <string>
#include <vector>

#include "tool/mcp/call_context.h"

namespace kestrim::tool::mcp {

// Modifier keys held for the length of one action (a shift+click): pressed
// when made, released when it ends, however it ends.
class HeldKeys {
public:
    // `modifiers` are the tools' names: shift, ctrl, alt, super.
    HeldKeys(CallContext& context, const std::vector<std::string>& modifiers);
    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    CallContext& context_;
    std::string chord_;  // in the agent's names; empty when nothing is held
};

// "shift+ctrl", as a result text names them.
std::string joinedKeys(const std::vector<std::string>& names);

}  // namespace kestrim::tool::mcp
