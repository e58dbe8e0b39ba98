#include "tool/view/view_command.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

#include "tool/arguments.h"
#include "tool/session.h"
#include "tool/tool_error.h"
#include "tool/view/view_site.h"
#include "tool/web/web_server.h"

namespace kestrim::tool {

const char* const kViewHelp =
    "kestrim view [--listen HOST:PORT] [--fps F] [--quality PERCENT] [--scale FRACTION] [--view-only]\n"
    "             [--tls-cert FILE --tls-key FILE] [--max-viewers N]\n"
    "  Serves a live view of the desktop to a browser, with pointer, keyboard, wheel and clipboard.\n"
    "  The first line printed is the URL to open; it holds the run's secret token.\n"
    "  --listen HOST:PORT   where to serve (127.0.0.1:8455; port 0 picks a free one). An address that\n"
    "                       is not loopback needs TLS\n"
    "  --fps F              frames per second of the stream, 1..60 (30)\n"
    "  --quality PERCENT    JPEG quality of the frames (70)\n"
    "  --scale FRACTION     frame size as a fraction of the display, 0.4..1.0 (1.0)\n"
    "  --view-only          show the desktop; every input from the pages is dropped\n"
    "  --tls-cert FILE      PEM certificate chain, to serve over HTTPS (with --tls-key)\n"
    "  --tls-key FILE       PEM private key of that certificate\n"
    "  --max-viewers N      tabs open at once (4); more are refused with 503\n";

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
    // The token travels in the URL: on a network it must be encrypted.
    if (!options.listen.isLoopback() && !options.tls)
        throw ToolError(kUsage, "listening on " + options.listen.host +
                                    ", which is not a loopback address, needs --tls-cert and --tls-key");
    return options;
}

// Carries the agent's packets to the I/O thread until the agent ends (then
// it stops the server, and says so in `agentLost`) or the server stops.
void pumpPackets(client::AgentClient& agent, boost::asio::io_context& io, ViewerHub& hub,
                 const std::atomic<bool>& stopping, std::atomic<bool>& agentLost) {
    try {
        while (!stopping) {
            auto packet = agent.nextFramedPacket(std::chrono::milliseconds(200));
            if (packet) {
                boost::asio::post(io, [&hub, packet = std::move(*packet)]() mutable { hub.fromAgent(std::move(packet)); });
            } else if (agent.outputEnded()) {
                std::cerr << "kestrim view: the agent has ended\n";
                agentLost = true;
                break;
            }
        }
    } catch (const client::MalformedStream& e) {
        std::cerr << "kestrim view: the agent's output is corrupt: " << e.what() << "\n";
        agentLost = true;
    }
    io.stop();
}

}  // namespace

int viewCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const ViewOptions options = parseOptions(words);
    auto agent = startAgent(agentPath, {.screenRecording = true, .input = !options.viewOnly,
                                        .detachStandardError = false});

    // Sessions end with the I/O context and leave the hub as they go: the hub
    // outlives the context, and the agent the hub.
    ViewerHub hub(*agent, options.stream, options.viewOnly, options.maxViewers);
    const PageRoutes routes(web::AccessToken::generate());
    ViewSite site(routes, hub);
    boost::asio::io_context io;
    web::WebServer server(io, options.listen, options.tls, site);
    server.start();
    const std::string url = std::string(server.tls() ? "https://" : "http://") +
                            options.listen.authority(server.port()) + "/#token=" + routes.token().text();
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error) io.stop();
    });

    std::cout << url << std::endl;
    std::cerr << "kestrim view: open " << url << " in a browser" << (options.viewOnly ? " (view only)" : "")
              << "; Ctrl+C stops\n";

    std::atomic<bool> stopping{false}, agentLost{false};
    std::thread pump(pumpPackets, std::ref(*agent), std::ref(io), std::ref(hub), std::cref(stopping),
                     std::ref(agentLost));
    io.run();
    stopping = true;
    pump.join();
    return agentLost ? kFailed : kOk;
}

}  // namespace kestrim::tool
