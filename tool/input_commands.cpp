#include "tool/input_commands.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "client/key_vocabulary.h"
#include "client/nearest_names.h"
#include "client/words.h"
#include "tool/arguments.h"
#include "tool/session.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using client::CommandLine;

// Waits until the agent has carried out what was sent: it ends only after
// its last command, releasing anything still held.
int finish(client::AgentClient& agent) {
    if (agent.finish() != 0) throw ToolError(kFailed, "the agent did not end cleanly");
    return kOk;
}

int run(const std::string& agentPath, const CommandLine& command) {
    auto agent = startAgent(agentPath, {.screenRecording = false, .input = true, .detachStandardError = false});
    agent->send(command);
    return finish(*agent);
}

// A command word in any letter case, as the agent reads it.
template <typename T>
std::optional<T> find(const std::vector<std::pair<std::string, T>>& table, const std::string& word) {
    for (const auto& [name, value] : table)
        if (name == client::asciiLowerCase(word)) return value;
    return std::nullopt;
}

// The same; an unknown word is a usage error that names the words nearest to it.
template <typename T>
T lookUp(const std::vector<std::pair<std::string, T>>& table, const std::string& word, const std::string& what) {
    if (const auto value = find(table, word)) return *value;
    std::vector<std::string> words;
    for (const auto& row : table) words.push_back(row.first);
    std::string message = "unknown " + what + " \"" + word + "\"";
    const auto nearest = client::nearestNames(word, words);
    if (!nearest.empty()) message += " (did you mean " + client::listOfAlternatives(nearest) + "?)";
    throw ToolError(kUsage, message + "; the " + what + "s are " + client::listOfAlternatives(words));
}

}  // namespace

int moveCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {}, {"to"});
    if (args.positional().size() != 2) {
        throw ToolError(kUsage, "usage: kestrim move DX DY (relative, in points) | kestrim move --to X Y "
                                "(a point of the main display)");
    }
    const double a = parseNumber(args.positional()[0], "the first coordinate");
    const double b = parseNumber(args.positional()[1], "the second coordinate");
    if (!args.flag("to")) return run(agentPath, CommandLine::moveBy(a, b));

    auto agent = startAgent(agentPath, {.screenRecording = false, .input = true, .detachStandardError = false});
    const auto& display = agent->announcement();
    // The agent spans fractions 0..1 over the display's first to last point.
    const double fx = a / std::max(display.displayWidth - 1, 1);
    const double fy = b / std::max(display.displayHeight - 1, 1);
    agent->send(CommandLine::moveTo(fx, fy));
    return finish(*agent);
}

int clickCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    using client::Button, client::ButtonAction;
    // The agent's own words too: center and dbl.
    static const std::vector<std::pair<std::string, Button>> buttons = {
        {"left", Button::Left}, {"right", Button::Right}, {"middle", Button::Middle}, {"center", Button::Middle}};
    static const std::vector<std::pair<std::string, ButtonAction>> actions = {{"click", ButtonAction::Click},
                                                                              {"double", ButtonAction::DoubleClick},
                                                                              {"dbl", ButtonAction::DoubleClick},
                                                                              {"down", ButtonAction::Down},
                                                                              {"up", ButtonAction::Up}};
    const Arguments args(words, {});
    if (args.positional().size() > 2)
        throw ToolError(kUsage, "usage: kestrim click [left|right|middle] [click|double|down|up]");
    const auto& p = args.positional();
    // One word may be the action alone, of the left button: "kestrim click double".
    if (p.size() == 1 && !find(buttons, p[0])) {
        if (const auto action = find(actions, p[0])) return run(agentPath, {CommandLine::click(Button::Left, *action)});
    }
    const Button button = p.size() > 0 ? lookUp(buttons, p[0], "button") : Button::Left;
    const ButtonAction action = p.size() > 1 ? lookUp(actions, p[1], "click action") : ButtonAction::Click;
    return run(agentPath, CommandLine::click(button, action));
}

int keyCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {});
    if (args.positional().size() != 1) throw ToolError(kUsage, "usage: kestrim key CHORD (for example ctrl+c)");
    // The agent would skip what it does not know without a word: say so before anything is pressed.
    if (const auto mistake = client::findChordMistake(args.positional()[0])) {
        const char* more = mistake->unknownName ? "; 'kestrim key --help' lists every name" : "";
        throw ToolError(kUsage, mistake->message + more);
    }
    try {
        return run(agentPath, CommandLine::keyChord(args.positional()[0]));
    } catch (const client::InvalidCommand& e) {
        throw ToolError(kUsage, e.what());
    }
}

int typeCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {});
    if (args.positional().size() != 1) throw ToolError(kUsage, "usage: kestrim type TEXT");
    auto agent = startAgent(agentPath, {.screenRecording = false, .input = true, .detachStandardError = false});
    try {
        agent->type(args.positional()[0]);
    } catch (const client::InvalidCommand& e) {
        throw ToolError(kUsage, e.what());
    }
    return finish(*agent);
}

}  // namespace kestrim::tool
