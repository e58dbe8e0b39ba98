#pragma once

#include <string_view>

#include "core/command_handlers.h"

namespace kestrim {

// The command grammar: trims the line, splits it at "|", recognises the
// keyword, checks and reads the arguments, and calls one handler. Malformed,
// incomplete and unrecognised lines are dropped without a word.
void dispatchCommand(std::string_view line, CommandHandlers& handlers);

}  // namespace kestrim
