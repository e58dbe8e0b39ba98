#include "tool/mcp/keyboard_tools.h"

#include <algorithm>

#include "tool/mcp/key_names.h"
#include "tool/mcp/screen_tools.h"
#include "tool/mcp/text_to_type.h"
#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

using client::CommandLine;

KeyChords chordsOf(const json& arguments) {
    auto chords = parseKeyChords(arguments["keys"].get_ref<const std::string&>());
    if (const auto* error = std::get_if<KeyNameError>(&chords)) throw InvalidArguments(error->message);
    return std::get<KeyChords>(std::move(chords));
}

std::string oneChord(const json& arguments) {
    KeyChords chords = chordsOf(arguments);
    if (chords.size() != 1)
        throw InvalidArguments("keys must be one chord, such as \"shift\" or \"ctrl+alt\", not several");
    return std::move(chords.front());
}

}  // namespace

json typeTool(CallContext& context, const json& arguments) {
    const TextToType typing = prepareTyping(arguments["text"].get_ref<const std::string&>());
    context.type(typing.text);
    return actionResult(context, describeTyping(typing));
}

json keyTool(CallContext& context, const json& arguments) {
    for (const auto& chord : chordsOf(arguments)) context.send(CommandLine::keyChord(chord));
    return actionResult(context, "pressed " + arguments["keys"].get<std::string>());
}

json keyDownTool(CallContext& context, const json& arguments) {
    const std::string chord = oneChord(arguments);
    context.model.chords.push_back(chord);
    context.send(CommandLine::holdKeys(chord));
    return actionResult(context, "holding " + arguments["keys"].get<std::string>() +
                                     " down; key_up or release_all releases it");
}

json keyUpTool(CallContext& context, const json& arguments) {
    const std::string chord = oneChord(arguments);
    context.send(CommandLine::releaseKeys(chord));
    auto& held = context.model.chords;
    held.erase(std::remove(held.begin(), held.end(), chord), held.end());
    return actionResult(context, "released " + arguments["keys"].get<std::string>());
}

}  // namespace kestrim::tool::mcp
