#include "client/nearest_names.h"

#include <algorithm>

#include "client/words.h"

namespace kestrim::client {
namespace {

// Edits from one to the other: insertions, deletions, substitutions and
// swaps of neighbours (the optimal string alignment distance).
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> nearestNames(std::string_view word, std::span<const std::string> names, size_t most) {
    const std::string typed = asciiLowerCase(word);
    // One slip in a short word, two in a longer one.
    const size_t allowed = typed.size() <= 3 ? 1 : 2;
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& name : names) {
        const std::string lower = asciiLowerCase(name);
        // A name the word begins counts as one slip away, whatever its length.
        const bool begins = typed.size() >= 2 && lower.starts_with(typed);
        const size_t distance = begins ? 1 : editDistance(typed, lower);
        if (distance <= allowed) near.emplace_back(distance, name);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [distance, name] : near) {
        if (out.size() == most) break;
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

std::string listOfAlternatives(std::span<const std::string> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace kestrim::client
