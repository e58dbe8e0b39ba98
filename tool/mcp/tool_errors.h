#pragma once

#include <stdexcept>

namespace kestrim::tool::mcp {

// Arguments that pass the schema but not the moment (a point outside the
// screenshot, an unknown key name): answered as the client's revision wants
// a schema's refusal answered (a result marked isError, or error -32602).
class InvalidArguments : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A tool that ran and could not do its work: answered with a result marked
// isError, the message saying what the model or its user can do.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrim::tool::mcp
