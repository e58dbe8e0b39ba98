#include "tool/mcp/mcp_command.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "tool/arguments.h"
#include "tool/mcp/line_reader.h"
#include "tool/mcp/mcp_server.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using namespace mcp;

// Room for the largest clipboard text, escaped character by character.
constexpr size_t kMaxMessageBytes = 16u << 20;

bool writeLine(const std::string& text) {
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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

}  // namespace

int mcpCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {"max-edge", "max-pixels"}, {"screenshot-after-actions"});
    if (!args.positional().empty()) {
        throw ToolError(kUsage,
                        "usage: kestrim mcp [--max-edge PIXELS] [--max-pixels PIXELS] [--screenshot-after-actions]");
    }
    // A client or agent that has gone shows as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    DesktopTools tools({.agentPath = agentPath,
                        .limits = limitsFrom(args),
                        .screenshotAfterActions = args.flag("screenshot-after-actions")});
    tools.warmUp();
    McpServer server(tools);
    LineReader input(STDIN_FILENO, kMaxMessageBytes);
    while (auto line = input.next()) {
        std::optional<json> answer;
        if (line->tooLong) {
            answer = errorMessage(nullptr, kInvalidRequest, "invalid request: the message is over 16 MiB");
        } else if (line->text.find_first_not_of(" \t") != std::string::npos) {
            answer = server.handle(line->text);
        }
        if (answer && !writeLine(serialize(*answer))) break;
    }
    return kOk;
}

}  // namespace kestrim::tool
