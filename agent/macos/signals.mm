#include "agent/signals.h"

#include <dispatch/dispatch.h>

#include <cstddef>

namespace kestrim {
namespace {

dispatch_source_t watch(int signalNumber, std::function<void()> onSignal) {
    dispatch_source_t source =
        dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, static_cast<uintptr_t>(signalNumber), 0,
                               dispatch_get_global_queue(QOS_CLASS_DEFAULT, 0));
    dispatch_source_set_event_handler(source, ^{
        onSignal();
    });
    dispatch_resume(source);
    return source;
}

// A source sees its signal only while it lives, so every one is kept, never
// cancelled and never freed, until the process ends.
using TerminationSources = std::array<dispatch_source_t, kTerminationSignals.size()>;

}  // namespace

void ignoreSignalsUntilWatched() {
    signal(SIGPIPE, SIG_IGN);
    for (int signalNumber : kTerminationSignals) signal(signalNumber, SIG_IGN);
}

// An ignored signal is dropped when it is sent, so none sent before now is
// left to be seen; the sources see every later one, ignored or not.
void watchTerminationSignals(std::function<void()> onSignal) {
    auto* sources = new TerminationSources;
    for (size_t i = 0; i < kTerminationSignals.size(); ++i) (*sources)[i] = watch(kTerminationSignals[i], onSignal);
}

}  // namespace kestrim
