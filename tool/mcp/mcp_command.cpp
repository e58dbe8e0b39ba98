#include "tool/mcp/mcp_command.h"

#include <signal.h>
#include <unistd.h>

#include <cmath>

#include "tool/arguments.h"
#include "tool/mcp/json_rpc.h"
#include "tool/mcp/line_reader.h"
#include "tool/mcp/mcp_session.h"
#include "tool/mcp/output_lines.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using namespace mcp;

// Room for the largest clipboard text, escaped character by character.
constexpr size_t kMaxMessageBytes = 16u << 20;

constexpr const char* kUsageText =
    "usage: kestrim mcp [--max-edge PIXELS] [--max-pixels PIXELS] [--screenshot-after-actions] [--read-only]";

ImageLimits limitsFrom(const Arguments& args) {
    ImageLimits limits;
    const double edge = args.number("max-edge", limits.maxEdge);
    const double pixels = args.number("max-pixels", limits.maxPixels);
    if (edge < 16 || edge > 65535 || edge != std::floor(edge))
        throw ToolError(kUsage, "--max-edge must be a whole number of pixels, 16..65535");
    if (pixels < 256) throw ToolError(kUsage, "--max-pixels must be at least 256");
    limits.maxEdge = static_cast<int>(edge);
    limits.maxPixels = pixels;
    return limits;
}

// One session on standard input and output: a message a line.
void serveStdio(ToolRunner& runner, SessionOptions options) {
    OutputLines output(STDOUT_FILENO);
    McpSession session(runner, 0, options);
    LineReader input(STDIN_FILENO, kMaxMessageBytes);
    const auto reply = [&output](std::optional<std::string> answer) {
        if (answer) output.post(std::move(*answer));
    };
    while (auto line = input.next()) {
        if (line->tooLong) {
            reply(errorMessage(std::nullopt, kInvalidRequest, "invalid request: the message is over 16 MiB"));
        } else if (line->text.find_first_not_of(" \t") != std::string::npos) {
            session.receive(line->text, reply);
        }
        if (!output.waitForRoom()) break;
    }
}

}  // namespace

int mcpCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {"max-edge", "max-pixels"}, {"screenshot-after-actions", "read-only"});
    if (!args.positional().empty()) throw ToolError(kUsage, kUsageText);
    // A client or agent that has gone shows as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    DesktopTools tools({.agentPath = agentPath,
                        .limits = limitsFrom(args),
                        .screenshotAfterActions = args.flag("screenshot-after-actions")});
    // The runner ends before the tools, once the calls already asked for are answered.
    ToolRunner runner(tools);
    serveStdio(runner, {.readOnly = args.flag("read-only")});
    return kOk;
}

}  // namespace kestrim::tool
