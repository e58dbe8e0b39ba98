#include "tool/clipboard_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "core/base64.h"
#include "tool/arguments.h"
#include "tool/clipboard_keeper.h"
#include "tool/session.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using namespace std::chrono;
using client::CommandLine;

int clipGet(const std::string& agentPath) {
    auto agent = startAgent(agentPath, {});
    agent->send(CommandLine::clipboardGet());
    const auto reply = agent->nextText(seconds(10));
    if (!reply || !reply->starts_with("CLIP|")) throw ToolError(kFailed, "the agent did not answer CLIP_GET");
    const auto text = base64::decode(std::string_view(*reply).substr(5));
    if (!text) throw ToolError(kFailed, "the agent's clipboard reply is not Base64");
    std::cout << *text << std::flush;
    return kOk;
}

// Leaves a background process that keeps the agent, and so the clipboard
// text, alive until another client takes the clipboard; the caller returns
// at once, as with xclip.
void keepServingInBackground(std::unique_ptr<client::AgentClient> agent) {
    const pid_t child = fork();
    if (child < 0) throw ToolError(kFailed, "cannot fork to keep the clipboard");
    if (child > 0) {
        // The child owns the agent now; leave without closing its input.
        std::cout.flush();
        _exit(kOk);
    }
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    waitWhileAgentOwnsClipboard();
    agent->finish();
    _exit(kOk);
}

int clipSet(const std::string& text, const std::string& agentPath) {
    CommandLine command = [&] {
        try {
            return CommandLine::clipboardSet(text);
        } catch (const client::InvalidCommand& e) {
            throw ToolError(kUsage, e.what());
        }
    }();
    auto agent = startAgent(agentPath, {.screenRecording = false, .input = false, .detachStandardError = true});
    agent->send(command);
    if (agent->nextText(seconds(10)) != "OK|CLIP_SET")
        throw ToolError(kFailed, "the agent could not write the clipboard");
    keepServingInBackground(std::move(agent));
    return kOk;
}

}  // namespace

int clipCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {});
    const auto& p = args.positional();
    if (p.size() == 1 && p[0] == "get") return clipGet(agentPath);
    if (p.size() == 2 && p[0] == "set") return clipSet(p[1], agentPath);
    throw ToolError(kUsage, "usage: kestrim clip get | kestrim clip set TEXT");
}

}  // namespace kestrim::tool
