#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/command_reader.h"
#include "core/limits.h"
#include "core/output_channel.h"

// A stand-in for the agent, for the client library's tests. It announces
// itself as the agent does, then does what KESTRIM_FAKE_AGENT says:
//   "echo MS"  reads each line with the agent's own reader, spends MS
//              milliseconds on it (as a command such as typing does) and
//              answers it with a text packet holding the line;
//   "stuck"    never reads its input again, as an agent stuck in a command.
// With KESTRIM_FAKE_LOG set, it also appends each line it takes, with its
// length, to that file: what it did survives the client that started it.
int main() {
    using namespace kestrim;
    static auto* output = new OutputChannel(OutputChannel::writeToFd(STDOUT_FILENO), [] { _exit(0); });
    output->sendText("PERM|SCREEN=1");
    output->sendText("PERM|AX=1");
    output->sendText("READY|1440|900");
    const char* mode = std::getenv("KESTRIM_FAKE_AGENT");
    const std::string what = mode ? mode : "echo 0";
    if (what == "stuck") {
        for (;;) pause();
    }
    const auto spend = std::chrono::milliseconds(std::atoi(what.c_str() + what.find(' ') + 1));
    static auto* reader = new CommandReader(openInputSource(STDIN_FILENO), kMaxLineBytes);
    const char* logPath = std::getenv("KESTRIM_FAKE_LOG");
    while (const auto line = reader->readCommandLine()) {
        if (logPath) std::ofstream(logPath, std::ios::app) << line->substr(0, 20) << " " << line->size() << "\n";
        std::this_thread::sleep_for(spend);
        output->sendText(*line);
    }
    return 0;
}
