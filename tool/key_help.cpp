#include "tool/key_help.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "client/words.h"
#include "core/key_names.h"

namespace kestrim::tool {
namespace {

// The names of one key, the first as it is listed and the rest its aliases.
struct KeyEntry {
    KeyCode code;
    std::vector<std::string> names;
};

void addName(std::vector<KeyEntry>& entries, KeyCode code, std::string_view name) {
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const KeyEntry& e) { return e.code == code; });
    if (entry == entries.end()) entry = entries.insert(entries.end(), KeyEntry{code, {}});
    entry->names.push_back(client::asciiLowerCase(name));
}

std::string shown(const KeyEntry& entry) {
    std::string text = entry.names[0];
    for (size_t i = 1; i < entry.names.size(); ++i) text += (i == 1 ? " (" : ", ") + entry.names[i];
    return entry.names.size() > 1 ? text + ")" : text;
}

bool isAlphanumeric(const std::string& name) {
    return name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]));
}

// Letters, then digits, then punctuation, then words; words by their letters
// and then their number, so f2 comes before f10.
bool listedBefore(const KeyEntry& a, const KeyEntry& b) {
    const auto rank = [](const std::string& name) {
        if (name.size() != 1) return 3;
        const auto c = static_cast<unsigned char>(name[0]);
        return std::isalpha(c) ? 0 : std::isdigit(c) ? 1 : 2;
    };
    const std::string &x = a.names[0], &y = b.names[0];
    if (rank(x) != rank(y)) return rank(x) < rank(y);
    if (rank(x) == 2) return false;  // punctuation keeps the tables' order
    const size_t xd = x.find_first_of("0123456789"), yd = y.find_first_of("0123456789");
    if (x.substr(0, xd) != y.substr(0, yd) || xd == std::string::npos || yd == std::string::npos) return x < y;
    return std::stoi(x.substr(xd)) < std::stoi(y.substr(yd));
}

bool isPunctuation(const KeyEntry& entry) {
    return entry.names.size() == 1 && entry.names[0].size() == 1 && !isAlphanumeric(entry.names[0]);
}

// Runs of letters or digits written as a-z, punctuation keys without an
// alias side by side ("] [ ;"), every other entry as it is.
std::vector<std::string> collapsed(const std::vector<KeyEntry>& entries) {
    std::vector<std::string> out;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        if (isPunctuation(entries[i])) {
            std::string run = entries[i].names[0];
            while (end + 1 < entries.size() && isPunctuation(entries[end + 1])) run += " " + entries[++end].names[0];
            out.push_back(run);
        } else {
            while (end + 1 < entries.size() && isAlphanumeric(entries[end].names[0]) &&
                   entries[end].names.size() == 1 && entries[end + 1].names.size() == 1 &&
                   entries[end + 1].names[0][0] == entries[end].names[0][0] + 1)
                ++end;
            if (end - i >= 2) {
                out.push_back(entries[i].names[0] + "-" + entries[end].names[0]);
            } else {
                for (size_t j = i; j <= end; ++j) out.push_back(shown(entries[j]));
            }
        }
        i = end + 1;
    }
    return out;
}

// "  label: a, b, c" wrapped at 100 columns, every line indented alike.
std::string wrapped(const std::string& label, const std::vector<std::string>& items) {
    std::string out, line = "  ";
    line += label;
    line += ':';
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t width = 1 + items[i].size() + (i + 1 < items.size() ? 1 : 0);
        if (line.size() + width > 100) {
            out += line;
            out += '\n';
            line.clear();
            line += ' ';
        }
        line += ' ';
        line += items[i];
        if (i + 1 < items.size()) line += ',';
    }
    out += line;
    out += '\n';
    return out;
}

}  // namespace

std::string keyHelp() {
    std::vector<KeyEntry> modifiers, keys;
    for (const auto& m : modifierNames()) addName(modifiers, m.key.code, m.name);
    for (const auto& k : keyNames()) addName(keys, k.code, k.name);
    std::stable_sort(keys.begin(), keys.end(), listedBefore);
    std::vector<std::string> modifierList;
    for (const auto& m : modifiers) modifierList.push_back(shown(m));
    return "kestrim key CHORD\n"
           "  Presses a key chord such as ctrl+c, cmd+shift+4, alt+tab or F5: modifiers and at most one key,\n"
           "  joined by \"+\", in any letter case. The names it takes, aliases in brackets:\n" +
           wrapped("modifiers", modifierList) + wrapped("keys", collapsed(keys));
}

}  // namespace kestrim::tool
