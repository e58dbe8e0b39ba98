#include <iostream>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "client/packet_decoder.h"
#include "tool/agent_version.h"
#include "tool/capture_commands.h"
#include "tool/clipboard_command.h"
#include "tool/input_commands.h"
#include "tool/key_help.h"
#include "tool/mcp/mcp_command.h"
#include "tool/session.h"
#include "tool/tool_error.h"
#include "tool/view/view_command.h"

namespace {

using namespace kestrim::tool;

using Handler = int (*)(const std::vector<std::string>&, const std::string&);

struct Subcommand {
    Handler run;
    std::string help;
};

// "kestrim-agent 0.1.0 (/usr/bin/kestrim-agent)", or why there is no version to give.
std::string agentDescription(const std::string& agentPath) {
    const auto file = agentLocation(agentPath);
    if (!file) return "kestrim-agent: not found (" + agentPath + ")";
    const auto version = agentVersion(*file);
    return "kestrim-agent " + version.value_or("of an unknown version") + " (" + *file + ")";
}

int infoCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    if (!words.empty()) throw ToolError(kUsage, "usage: kestrim info");
    kestrim::client::AgentOptions options;
    options.agentPath = agentPath;
    std::unique_ptr<kestrim::client::AgentClient> agent;
    try {
        agent = std::make_unique<kestrim::client::AgentClient>(options);
    } catch (const kestrim::client::AgentError& e) {
        throw ToolError(kAgentMissing, std::string(e.what()) + "; or pass --agent PATH");
    }
    const auto& a = agent->announcement();
    std::cout << "screen recording: " << (a.screenRecording ? "permitted" : "not permitted") << "\n"
              << "input: " << (a.accessibility ? "permitted" : "not permitted") << "\n"
              << "main display: " << a.displayWidth << "x" << a.displayHeight
              << (a.displayWidth == 0 ? " (no display found)" : "") << "\n"
              << "agent: " << agentDescription(agentPath) << "\n";
    return kOk;
}

const std::map<std::string, Subcommand> kSubcommands = {
    {"info", {infoCommand,
              "kestrim info\n"
              "  Prints what the agent announces (the two permissions and the main display's size) and\n"
              "  which agent it is, with its version.\n"}},
    {"screenshot", {screenshotCommand,
                    "kestrim screenshot FILE.jpg [--quality PERCENT] [--scale FRACTION]\n"
                    "  Saves one JPEG frame of the main display (quality 90 and scale 1.0 unless given).\n"}},
    {"record", {recordCommand,
                "kestrim record FILE.mkv|FILE.avi|DIR [--seconds N] [--fps F] [--quality PERCENT] [--scale FRACTION]\n"
                "  Streams the main display at F frames per second (10) for N seconds, or until Ctrl+C, into\n"
                "  a Motion-JPEG video (Matroska or AVI; the agent's JPEG frames as they came, each at the time\n"
                "  it arrived) or into DIR: frame-000001.jpg, ... and cursor.csv, the pointer track from frames\n"
                "  and cursor reports (5 seconds unless --seconds says). Times count from the first frame.\n"}},
    {"move", {moveCommand,
              "kestrim move DX DY        moves the pointer by DX, DY points\n"
              "kestrim move --to X Y     moves the pointer to the point X, Y of the main display\n"}},
    {"click", {clickCommand,
               "kestrim click [left|right|middle] [click|double|down|up]\n"
               "  Acts at the pointer's position (left click by default). A button left down is\n"
               "  released when the tool's agent ends.\n"}},
    {"key", {keyCommand, keyHelp()}},
    {"type", {typeCommand,
              "kestrim type TEXT\n"
              "  Types TEXT (any Unicode; tabs and line breaks press Tab and Return).\n"}},
    {"mcp", {mcpCommand, kMcpHelp}},
    {"clip", {clipCommand,
              "kestrim clip get          prints the clipboard's text\n"
              "kestrim clip set TEXT     puts TEXT on the clipboard; it stays there after the command\n"
              "                          returns, until another application replaces it\n"}},
    {"view", {viewCommand, kViewHelp}},
};

// Laid out as GNU tools lay theirs, so that help2man makes the manual page of it.
void usage(std::ostream& out) {
    out << "Usage: kestrim [--agent PATH] COMMAND [ARGUMENTS...]\n"
           "  or:  kestrim --version\n"
           "Drives the desktop through kestrim-agent: screenshots and recordings of the main display, the\n"
           "pointer, key chords, typing and the clipboard; and the desktop in a browser tab or for AI agents.\n"
           "\n"
           "Commands:\n";
    for (const auto& [name, sub] : kSubcommands) {
        for (size_t at = 0; at < sub.help.size();) {
            const size_t end = sub.help.find('\n', at);
            const std::string line = sub.help.substr(at, end - at + 1);
            at = end + 1;
            // A command's description in the column of descriptions; its
            // synopsis, options and continued lines two to the right.
            const bool description = line.starts_with("  ") && line.size() > 2 && line[2] != ' ' && line[2] != '-' &&
                                     line[2] != '[';
            out << (description ? std::string(24, ' ') + line.substr(2) : "  " + line);
        }
    }
    out << "\n"
           "Options:\n"
           "  --agent PATH   the agent to start: by default the kestrim-agent beside kestrim, else on PATH\n"
           "  --version      prints the tool's version and the agent's\n"
           "  --help         prints this text; 'kestrim COMMAND --help' prints one command's\n"
           "\n"
           "Exit status:\n"
           "  0  done\n"
           "  1  failed\n"
           "  2  the command line is wrong\n"
           "  3  the agent was not found\n"
           "  4  no display\n"
           "  5  screen recording or input is not permitted\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    std::string agentPath = defaultAgentPath();
    if (words.size() >= 2 && words[0] == "--agent") {
        agentPath = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() == 1 && words[0] == "--version") {
        std::cout << "kestrim " << kToolVersion << "\n" << agentDescription(agentPath) << "\n";
        return kOk;
    }
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        usage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? kUsage : kOk;
    }
    const auto sub = kSubcommands.find(words[0]);
    if (sub == kSubcommands.end()) {
        std::cerr << "kestrim: unknown command \"" << words[0] << "\"\n\n";
        usage(std::cerr);
        return kUsage;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    for (const auto& w : rest) {
        if (w == "--help" || w == "-h") {
            std::cout << sub->second.help;
            return kOk;
        }
    }
    try {
        return sub->second.run(rest, agentPath);
    } catch (const ToolError& e) {
        std::cerr << "kestrim " << words[0] << ": " << e.what() << "\n";
        return e.code();
    } catch (const kestrim::client::MalformedStream& e) {
        std::cerr << "kestrim " << words[0] << ": the agent's output is corrupt: " << e.what() << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "kestrim " << words[0] << ": " << e.what() << "\n";
        return kFailed;
    }
}
