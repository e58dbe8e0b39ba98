#include "tool/clipboard_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// The outcome a background process reports to the command that forked it:
// an exit code, then the message, if any.
void report(int fd, ExitCode code, const std::string& message) {
    const std::string bytes = static_cast<char>(code) + message;
    [[maybe_unused]] const ssize_t ignored = write(fd, bytes.data(), bytes.size());
    close(fd);
}

// What the background process reported; throws its failure as this command's.
int reportedOutcome(int fd) {
    std::string bytes;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(fd);
    if (bytes.empty()) throw ToolError(kFailed, "the process that keeps the clipboard ended unexpectedly");
    const auto code = static_cast<ExitCode>(bytes[0]);
    if (code != kOk) throw ToolError(code, bytes.substr(1));
    return kOk;
}

// Sets the clipboard from a background process that keeps the agent, and so
// the clipboard text, alive until another client takes the clipboard; the
// command returns once the text is set, as with xclip. The process forks
// before any agent or thread exists, so the child is whole, and it leaves
// the terminal's session, so the terminal's signals do not end the agent.
[[noreturn]] void keepClipboardInBackground(const CommandLine& command, const std::string& agentPath,
                                            int reportFd) {
    setsid();
    try {
        auto agent =
            startAgent(agentPath, {.screenRecording = false, .input = false, .detachStandardError = true});
        agent->send(command);
        if (agent->nextText(seconds(10)) != "OK|CLIP_SET")
            throw ToolError(kFailed, "the agent could not write the clipboard");
        // Nothing of the caller's stays open: a shell reading this command's
        // output sees its end when the command returns.
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
        report(reportFd, kOk, "");
        waitWhileAgentOwnsClipboard();
        agent->finish();
    } catch (const ToolError& e) {
        report(reportFd, e.code(), e.what());
    } catch (const std::exception& e) {
        report(reportFd, kFailed, e.what());
    }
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
    int outcome[2];
    if (pipe(outcome) != 0) throw ToolError(kFailed, "cannot make a pipe to keep the clipboard");
    // The agent must not hold the report's pipe open: its end is the report's end.
    for (const int fd : outcome) fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0) throw ToolError(kFailed, "cannot fork to keep the clipboard");
    if (child == 0) {
        close(outcome[0]);
        keepClipboardInBackground(command, agentPath, outcome[1]);
    }
    close(outcome[1]);
    return reportedOutcome(outcome[0]);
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
