#include "tool/mcp/clipboard_tools.h"

#include "core/base64.h"
#include "tool/mcp/fresh_frame.h"
#include "tool/mcp/tool_errors.h"
#include "tool/mcp/tool_results.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;
using client::CommandLine;

constexpr auto kReplyTimeout = seconds(10);

// The agent's reply to what was just sent: the first line with the prefix
// after `mark`. A display that has gone also answers, with an empty
// clipboard; the check after it tells the two apart.
std::string reply(CallContext& context, uint64_t mark, std::string_view prefix, const std::string& what) {
    auto line = context.agent.screen().waitForText(mark, prefix, Clock::now() + kReplyTimeout, context.cancel);
    if (!line) throw ToolFailure("the agent did not answer " + what + " within 10 seconds");
    confirmCarriedOut(context);
    return *line;
}

}  // namespace

json clipboardGetTool(CallContext& context) {
    const uint64_t mark = context.agent.screen().textMark();
    context.send(CommandLine::clipboardGet());
    const std::string line = reply(context, mark, "CLIP|", "CLIP_GET");
    const auto text = base64::decode(std::string_view(line).substr(5));
    if (!text) throw ToolFailure("the agent's clipboard reply was not Base64");
    return textResult(*text);
}

json clipboardSetTool(CallContext& context, const json& arguments) {
    const std::string& text = arguments["text"].get_ref<const std::string&>();
    const auto command = [&] {
        try {
            return CommandLine::clipboardSet(text);
        } catch (const client::InvalidCommand&) {
            throw InvalidArguments("text is longer than the clipboard takes (1,048,576 bytes of UTF-8)");
        }
    }();
    const uint64_t mark = context.agent.screen().textMark();
    context.send(command);
    reply(context, mark, "OK|CLIP_SET", "CLIP_SET (the clipboard could not be written)");
    return textResult("the clipboard holds the text (" + std::to_string(text.size()) + " bytes)");
}

}  // namespace kestrim::tool::mcp
