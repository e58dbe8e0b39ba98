#include "tool/view/view_command.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <csignal>
#include <cmath>
#include <iostream>

#include "tool/arguments.h"
#include "tool/session.h"
#include "tool/tool_error.h"
#include "tool/view/agent_pump.h"
#include "tool/view/view_site.h"
#include "tool/web/web_server.h"

namespace kestrim::tool {

const char* const kViewHelp =
    "kestrim view [--listen HOST:PORT] [--fps F] [--quality PERCENT] [--scale FRACTION] [--view-only]\n"
    "             [--tls-cert FILE --tls-key FILE] [--max-viewers N]\n"
    "  Serves a live view of the desktop to a browser, with pointer, keyboard, wheel and clipboard.\n"
    "  The first line printed is the URL to open; it holds the run's secret token, which the page\n"
    "  never sends (it and the server show each other proofs of it). Listening on 0.0.0.0 or ::, a\n"
    "  line is printed for each address of this machine, the first not a loopback one.\n"
    "  --listen HOST:PORT   where to serve (127.0.0.1:8455; port 0 picks a free one). An address that\n"
    "                       is not loopback needs TLS\n"
    "  --fps F              frames per second of the stream, 1..60 (30)\n"
    "  --quality PERCENT    JPEG quality of the frames (70)\n"
    "  --scale FRACTION     frame size as a fraction of the display, 0.4..1.0 (1.0)\n"
    "  --view-only          show the desktop; every input from the pages is dropped\n"
    "  --tls-cert FILE      PEM certificate chain, to serve over HTTPS (with --tls-key)\n"
    "  --tls-key FILE       PEM private key of that certificate, unencrypted: a key with a pass\n"
    "                       phrase is refused, since nothing is asked on the terminal\n"
    "  --max-viewers N      tabs open at once (4); more are refused with 503\n"
    "  Open tabs share the desktop and its clipboard: text copied in one viewer's browser goes to the\n"
    "  desktop when that tab has the focus, and from there to the browser of every viewer whose tab\n"
    "  has the focus. Each tab's input is its own: a tab that ends, or that holds a button and stops\n"
    "  answering, lets go of what it held and nothing another tab holds; a tab that sends more input\n"
    "  than the desktop takes is told so and closed.\n"
    "  If the agent ends or stops reading its commands, kestrim view says so and ends with exit\n"
    "  status 1 (it does not start another). Ctrl+C or SIGTERM ends it with status 0. Open pages then\n"
    "  say it has stopped; a page that loses the server otherwise tries again for 30 s.\n";

namespace {

using namespace view;

struct ViewOptions {
    web::ListenAddress listen;
    StreamSettings stream;
    bool viewOnly = false;
    std::optional<web::TlsFiles> tls;
    size_t maxViewers = 4;
};

ViewOptions parseOptions(const std::vector<std::string>& words) {
    const Arguments args(words, {"listen", "fps", "quality", "scale", "tls-cert", "tls-key", "max-viewers"},
                         {"view-only"});
    if (!args.positional().empty()) throw ToolError(kUsage, std::string("usage: ") + kViewHelp);
    ViewOptions options;
    options.listen = web::parseListenAddress(args.text("listen").value_or("127.0.0.1:8455"));
    const double fps = args.number("fps", 30);
    if (fps < 1 || fps > 60 || fps != std::floor(fps)) throw ToolError(kUsage, "--fps must be a whole number 1..60");
    options.stream.fps = static_cast<int>(fps);
    options.stream.qualityPercent = args.number("quality", 70);
    if (options.stream.qualityPercent < 1 || options.stream.qualityPercent > 100)
        throw ToolError(kUsage, "--quality must be 1..100");
    options.stream.scale = args.number("scale", 1.0);
    if (options.stream.scale < 0.4 || options.stream.scale > 1.0) throw ToolError(kUsage, "--scale must be 0.4..1.0");
    const double viewers = args.number("max-viewers", 4);
    if (viewers < 1 || viewers > 64 || viewers != std::floor(viewers))
        throw ToolError(kUsage, "--max-viewers must be a whole number 1..64");
    options.maxViewers = static_cast<size_t>(viewers);
    options.viewOnly = args.flag("view-only");
    const auto cert = args.text("tls-cert"), key = args.text("tls-key");
    if (cert.has_value() != key.has_value()) throw ToolError(kUsage, "--tls-cert and --tls-key go together");
    if (cert) options.tls = web::TlsFiles{*cert, *key};
    // On a network, a page served in the clear could be swapped for one that
    // reads the token from its URL, and the screen would go in the clear.
    if (!options.listen.isLoopback() && !options.tls)
        throw ToolError(kUsage, "listening on " + options.listen.host +
                                    ", which is not a loopback address, needs --tls-cert and --tls-key");
    return options;
}

// Prints the URLs a browser can open, the first one first.
void printUrls(const ViewOptions& options, const web::WebServer& server, const std::string& token) {
    for (const auto& host : web::browserHosts(options.listen, web::interfaceAddresses())) {
        std::cout << (server.tls() ? "https://" : "http://") << web::browserAuthority(host, server.port(), server.tls())
                  << "/#token=" << token << "\n";
    }
    std::cout.flush();
}

}  // namespace

int viewCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const ViewOptions options = parseOptions(words);
    // A socket or an agent that has gone shows as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    auto agent = startAgent(agentPath, {.screenRecording = true, .input = !options.viewOnly,
                                        .detachStandardError = false});

    // Sessions end with the I/O context and leave the hub as they go: the hub
    // outlives the context, and the agent the hub.
    ViewerHub hub(*agent, options.stream, options.viewOnly, options.maxViewers);
    PageRoutes routes(web::AccessToken::generate());
    ViewSite site(routes, hub);
    boost::asio::io_context io;
    web::WebServer server(io, options.listen, options.tls, site);
    server.start();

    // Either way out tells the open pages first, and gives their closes a moment.
    boost::asio::steady_timer lastWords(io);
    const auto end = [&] {
        hub.endAll();
        lastWords.expires_after(std::chrono::milliseconds(300));
        lastWords.async_wait([&](const boost::system::error_code&) { io.stop(); });
    };
    int status = kOk;
    hub.whenAgentLost([&](const std::string& why) {
        std::cerr << "kestrim view: " << why << "; stopping\n";
        status = kFailed;
        end();
    });
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error) end();
    });

    printUrls(options, server, routes.token().text());
    std::cerr << "kestrim view: serving on port " << server.port() << (options.viewOnly ? " (view only)" : "")
              << "; open the URL above in a browser; Ctrl+C stops\n";
    AgentPump pump(*agent, io, hub);
    io.run();
    return status;
}

}  // namespace kestrim::tool
