#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::client {

// The names a mistyped word most likely meant, for a "did you mean" hint:
// those a letter or two away (added, lost, changed, or two neighbours
// swapped) and those the word begins, nearest first, at most `most`. Letter
// case is ignored. Nothing when no name is near: a hint that far off would
// mislead more than help.
std::vector<std::string> nearestNames(std::string_view word, std::span<const std::string> names, size_t most = 3);

// "a, b or c", for a message.
std::string listOfAlternatives(std::span<const std::string> names);

}  // namespace kestrim::client
