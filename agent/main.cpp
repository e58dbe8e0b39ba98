#include <unistd.h>

#include "agent/agent.h"
#include "agent/platform_choice.h"
#include "agent/signals.h"
#include "agent/standard_descriptors.h"

int main() {
    using namespace kestrim;
    openClosedStandardDescriptors();
    ignoreSignalsUntilWatched();
    // Process-wide objects live until the process ends; background threads
    // use them to the last moment, so they are never destroyed.
    static auto* platform = createPlatform().release();
    static auto* clock = new SystemClock;
    static auto* agent = new Agent(*platform, *clock,
                            AgentIo{openInputSource(STDIN_FILENO),
                                    OutputChannel::writeToFd(STDOUT_FILENO), [] { _exit(0); }});
    agent->announce();
    agent->startBackgroundWork();
    agent->serve();
    // Not a return: that would run the destructors of process-wide objects
    // under the background threads that still use them.
    _exit(0);
}
