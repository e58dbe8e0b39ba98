#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::tool::mcp {

using nlohmann::json;

// Arrays and objects may nest this deep in a message; no MCP message comes
// near it, and what is built and later copied, compared or printed
// recursively stays shallow.
inline constexpr size_t kMaxJsonDepth = 64;

// JSON from a client, read without recursion. Nesting past kMaxJsonDepth is
// refused while reading, before anything deep is built.
struct BoundedJson {
    enum class Outcome { Read, NotJson, TooDeep };
    Outcome outcome = Outcome::NotJson;
    json value;
    // The exact text of the number that is the "id" of a message: of the
    // value itself when it is an object, else of each element of the array
    // it is (indexed as the elements), when that id is a number that does
    // not survive a round trip through a double or 64-bit integer (2^64, 1e2).
    std::vector<std::optional<std::string>> numberIdTexts;
};

BoundedJson readBoundedJson(std::string_view text);

}  // namespace kestrim::tool::mcp
