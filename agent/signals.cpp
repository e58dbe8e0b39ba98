#include "agent/signals.h"

#include <pthread.h>

#include <thread>

namespace kestrim {
namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kTerminationSignals) sigaddset(&set, signalNumber);
    return set;
}

// Blocked everywhere, so it never runs; it only keeps the signals from being
// discarded at generation as an ignored signal may be.
void stayPending(int) {}

}  // namespace

void ignoreSignalsUntilWatched() {
    signal(SIGPIPE, SIG_IGN);
    for (int signalNumber : kTerminationSignals) signal(signalNumber, SIG_IGN);
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void watchTerminationSignals(std::function<void()> onSignal) {
    const sigset_t set = terminationSignals();
    // Linux keeps a blocked signal pending even while it is ignored; those
    // came before the watcher and are discarded.
    const timespec noWait{};
    while (sigtimedwait(&set, nullptr, &noWait) > 0) {
    }
    struct sigaction action {};
    action.sa_handler = stayPending;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kTerminationSignals) sigaction(signalNumber, &action, nullptr);

    std::thread([set, onSignal = std::move(onSignal)] {
        for (;;) {
            int received = 0;
            if (sigwait(&set, &received) == 0) onSignal();
        }
    }).detach();
}

}  // namespace kestrim
