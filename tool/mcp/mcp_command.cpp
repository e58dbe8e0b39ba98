#include "tool/mcp/mcp_command.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

#include "tool/arguments.h"
#include "tool/mcp/http_endpoint.h"
#include "tool/mcp/json_rpc.h"
#include "tool/mcp/line_reader.h"
#include "tool/mcp/mcp_session.h"
#include "tool/mcp/mcp_site.h"
#include "tool/mcp/output_lines.h"
#include "tool/mcp/stream_plan.h"
#include "tool/mcp/view_bridge.h"
#include "tool/tool_error.h"
#include "tool/web/web_server.h"

namespace kestrim::tool {
namespace {

using namespace mcp;

// Room for the largest clipboard text, escaped character by character.
constexpr size_t kMaxMessageBytes = 16u << 20;

struct McpOptions {
    DesktopOptions desktop;
    SessionOptions session;
    std::optional<web::ListenAddress> http;
    std::optional<web::TlsFiles> tls;
    bool view = false;
};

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

McpOptions parseOptions(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {"max-edge", "max-pixels", "http", "tls-cert", "tls-key"},
                         {"screenshot-after-actions", "read-only", "view"});
    if (!args.positional().empty()) throw ToolError(kUsage, std::string("usage: ") + kMcpHelp);
    McpOptions options;
    options.desktop = {.agentPath = agentPath,
                       .limits = limitsFrom(args),
                       .screenshotAfterActions = args.flag("screenshot-after-actions")};
    options.session.readOnly = args.flag("read-only");
    options.view = args.flag("view");
    if (const auto address = args.text("http")) {
        // A port alone is on loopback.
        const std::string text = address->find(':') == std::string::npos ? "127.0.0.1:" + *address : *address;
        try {
            options.http = web::parseListenAddress(text);
        } catch (const ToolError&) {
            throw ToolError(kUsage, "--http must be PORT or HOST:PORT with a numeric address (8456, 127.0.0.1:0, "
                                    "[::1]:8456), not \"" + *address + "\"");
        }
    }
    const auto cert = args.text("tls-cert"), key = args.text("tls-key");
    if (cert.has_value() != key.has_value()) throw ToolError(kUsage, "--tls-cert and --tls-key go together");
    if (cert && !options.http) throw ToolError(kUsage, "--tls-cert and --tls-key serve --http");
    if (cert) options.tls = web::TlsFiles{*cert, *key};
    // The token travels with every request: on a network it must be encrypted.
    if (options.http && !options.http->isLoopback() && !options.tls)
        throw ToolError(kUsage, "--http on " + options.http->host +
                                    ", which is not a loopback address, needs --tls-cert and --tls-key");
    return options;
}

// One session on standard input and output: a message a line, until the
// input ends. The answers of calls still running go out after it returns.
void serveStdio(ToolRunner& runner, SessionOptions options, OutputLines& output) {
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

std::string baseUrl(const web::WebServer& server, const web::ListenAddress& address) {
    return std::string(server.tls() ? "https://" : "http://") +
           web::browserAuthority(address.host, server.port(), server.tls());
}

}  // namespace

const char* const kMcpHelp =
    "kestrim mcp [--max-edge PIXELS] [--max-pixels PIXELS] [--screenshot-after-actions] [--read-only]\n"
    "            [--http [HOST:]PORT [--tls-cert FILE --tls-key FILE]] [--view]\n"
    "  A Model Context Protocol server for AI agents, on standard input and output: screenshots\n"
    "  scaled to at most 1568 pixels on the long edge and 1.15 megapixels, and tools to click, type,\n"
    "  press and hold keys and buttons, scroll, drag, zoom, wait and use the clipboard in their pixels.\n"
    "  --read-only          only the tools that change nothing (screenshot, zoom, cursor_position,\n"
    "                       clipboard_get, wait)\n"
    "  --http [HOST:]PORT   MCP's Streamable HTTP transport at http://HOST:PORT/mcp instead (127.0.0.1\n"
    "                       unless HOST is given; port 0 picks a free one); every request shows the\n"
    "                       run's token, printed on standard error, as Authorization: Bearer TOKEN.\n"
    "                       An address that is not loopback needs TLS (--tls-cert and --tls-key, as\n"
    "                       kestrim view takes them)\n"
    "  --view               also serve the browser view of the same desktop (on the --http server, or\n"
    "                       on 127.0.0.1 at a free port), its URL on standard error: a person watches\n"
    "                       what the model does and can take over with the mouse and keyboard\n";

int mcpCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    McpOptions options = parseOptions(words, agentPath);
    // A client or agent that has gone shows as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    const bool web = options.http || options.view;
    view::PageRoutes routes(web::AccessToken::generate());
    // Before the I/O context: tabs that end with it still find their hubs.
    std::optional<ViewBridge> bridge;
    if (options.view) {
        bridge.emplace(routes, viewingStream());
        options.desktop.agentStarted = [&bridge](const std::shared_ptr<LiveAgent>& agent) { bridge->attach(agent); };
    }
    boost::asio::io_context io;
    // Before the address is announced: a parent that stops the server as soon
    // as it has read it sees a clean end, not a death by the signal.
    std::optional<boost::asio::signal_set> signals;
    if (options.http) signals.emplace(io, SIGINT, SIGTERM);
    if (bridge) bridge->start(io);
    DesktopTools tools(options.desktop);
    // The answers on standard output are written until the runner is done.
    std::optional<OutputLines> output;
    if (!options.http) output.emplace(STDOUT_FILENO);
    // The runner ends before the tools, once the calls already asked for are answered.
    ToolRunner runner(tools);
    std::optional<HttpEndpoint> endpoint;
    if (options.http) endpoint.emplace(io, runner, options.session, routes.token());
    McpSite site(endpoint ? &*endpoint : nullptr, bridge ? &*bridge : nullptr, routes.token());
    const web::ListenAddress address = options.http.value_or(web::parseListenAddress("127.0.0.1:0"));
    std::optional<web::WebServer> server;
    if (web) {
        server.emplace(io, address, options.tls, site);
        server->start();
        if (options.http)
            std::cerr << "kestrim mcp: MCP on " << baseUrl(*server, address) << HttpEndpoint::kPath
                      << " with the token " << routes.token().text() << " (Authorization: Bearer TOKEN)\n";
        if (options.view)
            std::cerr << "kestrim mcp: the view on " << baseUrl(*server, address) << "/#token=" << routes.token().text()
                      << "\n";
    }
    const auto stop = [&] {
        if (endpoint) endpoint->endAll();
        if (bridge) bridge->endAll();
        io.stop();
    };
    if (signals) {
        signals->async_wait([&](const boost::system::error_code& error, int) {
            if (!error) stop();
        });
        io.run();
        return kOk;
    }
    std::thread serving;
    if (web) serving = std::thread([&io] { io.run(); });
    serveStdio(runner, options.session, *output);
    if (web) {
        boost::asio::post(io, stop);
        serving.join();
    }
    return kOk;
}

}  // namespace kestrim::tool
