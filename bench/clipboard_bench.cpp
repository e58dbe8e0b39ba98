// The round trip of a 1 MiB text through the clipboard, against xclip doing
// the same transfer alone, and the agent's share of it taken apart: reading
// the command line, decoding and checking it, serving the selection to a
// reader, and, the other way, reading the selection and encoding the reply.
//
// Each benchmark starts a private Xvfb; run with nothing else busy.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <thread>

#include "clipboard/clipboard_bridge.h"
#include "core/base64.h"
#include "core/command_reader.h"
#include "core/input_source.h"
#include "core/limits.h"
#include "core/unicode_text.h"
#include "platform/x11/x11_clipboard.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x_client.h"

namespace kestrim {
namespace {

using test::runXClient;
using test::Xvfb;

std::string mebibyteOfText() {
    std::string text;
    while (text.size() + 11 <= kMaxClipboardBytes) text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n";
    text.resize(kMaxClipboardBytes, 'z');
    return text;
}

const std::string& text() {
    static const std::string t = mebibyteOfText();
    return t;
}

const std::string& clipSetLine() {
    static const std::string line = "CLIP_SET|" + base64::encode(text()) + "\n";
    return line;
}

// Sets the display for the Xlib calls this process makes itself.
struct Server {
    Server() { setenv("DISPLAY", xvfb.display().c_str(), 1); }
    Xvfb xvfb{640, 480};
};

std::string xclipOut(const Xvfb& server) {
    return runXClient({"xclip", "-o", "-selection", "clipboard"}, server).output;
}

// xclip -i returns before its child has taken the selection: wait until the
// owner changes, which costs no transfer.
void xclipIn(const Xvfb& server, Display* d, std::string_view data) {
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(d, clipboard);
    runXClient({"xclip", "-i", "-selection", "clipboard"}, server, data);
    while (XGetSelectionOwner(d, clipboard) == before) usleep(200);
}

void check(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError("the text did not come back whole");
}

void BM_XclipAloneRoundTrip(benchmark::State& state) {
    Server server;
    Display* d = XOpenDisplay(nullptr);
    for (auto _ : state) {
        xclipIn(server.xvfb, d, text());
        check(state, xclipOut(server.xvfb) == text());
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_XclipAloneRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AgentSetThenXclipOut(benchmark::State& state) {
    Server server;
    test::AgentProcess agent(KESTRIM_AGENT, {.environment = {server.xvfb.environment()}});
    for (int i = 0; i < 3; ++i) agent.nextText();
    for (auto _ : state) {
        agent.write(clipSetLine());
        check(state, agent.nextText(std::chrono::seconds(30)) == "OK|CLIP_SET");
        check(state, xclipOut(server.xvfb) == text());
    }
}
BENCHMARK(BM_AgentSetThenXclipOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_XclipInThenAgentGet(benchmark::State& state) {
    Server server;
    Display* d = XOpenDisplay(nullptr);
    test::AgentProcess agent(KESTRIM_AGENT, {.environment = {server.xvfb.environment()}});
    for (int i = 0; i < 3; ++i) agent.nextText();
    const std::string expected = "CLIP|" + base64::encode(text());
    for (auto _ : state) {
        xclipIn(server.xvfb, d, text());
        agent.writeLine("CLIP_GET");
        check(state, agent.nextText(std::chrono::seconds(10)) == expected);
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_XclipInThenAgentGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The agent's share, piece by piece.

void BM_ReadCommandLine(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("pipe");
        std::thread writer([fd = fds[1]] {
            const std::string& line = clipSetLine();
            for (size_t done = 0; done < line.size();) {
                const ssize_t n = write(fd, line.data() + done, line.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
        CommandReader reader(openInputSource(fds[0]), kMaxLineBytes);
        const auto line = reader.readCommandLine();
        writer.join();
        close(fds[0]);
        check(state, line && line->size() + 1 == clipSetLine().size());
    }
}
BENCHMARK(BM_ReadCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DecodeAndCheck(benchmark::State& state) {
    const std::string_view field = std::string_view(clipSetLine()).substr(9, clipSetLine().size() - 10);
    for (auto _ : state) {
        const auto decoded = base64::decode(field);
        check(state, decoded && decoded->size() <= kMaxClipboardBytes && unicode::isValidUtf8(*decoded));
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeAndCheck)->Unit(benchmark::kMillisecond);

// Taking the selection, then a reader fetching the text from the agent's
// event thread (by INCR); compare with xclip -o from xclip below.
void BM_ServeSelectionToXclip(benchmark::State& state) {
    Server server;
    x11::X11Clipboard clipboard;
    for (auto _ : state) {
        check(state, clipboard.clear() && clipboard.writeText(text()));
        check(state, xclipOut(server.xvfb) == text());
    }
}
BENCHMARK(BM_ServeSelectionToXclip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_XclipOutFromXclip(benchmark::State& state) {
    Server server;
    Display* d = XOpenDisplay(nullptr);
    xclipIn(server.xvfb, d, text());
    for (auto _ : state) check(state, xclipOut(server.xvfb) == text());
    XCloseDisplay(d);
}
BENCHMARK(BM_XclipOutFromXclip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ReadSelectionFromXclip(benchmark::State& state) {
    Server server;
    x11::X11Clipboard clipboard;
    Display* d = XOpenDisplay(nullptr);
    xclipIn(server.xvfb, d, text());
    for (auto _ : state) check(state, clipboard.readText(kMaxClipboardBytes) == text());
    XCloseDisplay(d);
}
BENCHMARK(BM_ReadSelectionFromXclip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_EncodeReply(benchmark::State& state) {
    for (auto _ : state) {
        Packet packet = textPacket("CLIP|" + base64::encode(text()));
        benchmark::DoNotOptimize(packet.framed().data());
    }
}
BENCHMARK(BM_EncodeReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrim

BENCHMARK_MAIN();
