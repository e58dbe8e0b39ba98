#pragma once

#include <nlohmann/json.hpp>

#include "client/command_line.h"

namespace kestrim::tool::mcp {

using nlohmann::json;

// Arguments that passed the tool's schema, read with their defaults; the
// checks that depend on the moment throw InvalidArguments.

// A number, or the fallback when it is absent.
double number(const json& arguments, const char* name, double fallback);
// A pixel inside a screenshot side `size` pixels long.
int pixelIn(const json& arguments, const char* name, int size);
client::Button buttonOf(const json& arguments);

}  // namespace kestrim::tool::mcp
