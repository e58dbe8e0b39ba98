#include <unistd.h>

#include "core/command_reader.h"
#include "core/limits.h"
#include "core/output_channel.h"
#include "agent/signals.h"

// The agent's input side on its own: standard input read by the agent's
// reader as the agent's entry point sets it up, each line answered with a
// text packet holding it, SIGTERM and SIGINT ending the process as they end
// the agent. A parent that leaves a long answer unread holds it inside the
// handler of that line, as a parent holds the agent inside a command whose
// reply it does not read.
int main() {
    using namespace kestrim;
    ignoreSignalsUntilWatched();
    static auto* output = new OutputChannel(OutputChannel::writeToFd(STDOUT_FILENO), [] { _exit(0); });
    static auto* reader = new CommandReader(openInputSource(STDIN_FILENO), kMaxLineBytes);
    watchTerminationSignals([] { _exit(0); });
    while (const auto line = reader->readCommandLine()) output->sendText(*line);
    return 0;
}
