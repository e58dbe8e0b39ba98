#pragma once

#include "capture/capture_manager.h"
#include "core/clock.h"
#include "core/daemon_state.h"
#include "core/output_channel.h"
#include "platform/desktop.h"

namespace kestrim {

// The background loop: while streaming is on, reports the pointer position
// whenever its mapped position changes, or after 1.2 seconds without a report
// or frame; on every tick it keeps the stream on the main display as that
// moves or changes size; after every 36 ticks it re-applies the capture
// settings, which keeps the stream in line with them and retries a failed or
// lost stream.
//
// Threads: the loop runs on a thread of its own, concurrently with the
// command loop and the delivery queue. Takes the daemon state's lock twice
// per report, only to read.
class CursorReporter {
public:
    static constexpr int kTicksPerReapply = 36;
    static constexpr double kTickInterval = 0.033;
    static constexpr double kRestInterval = 1.2;

    CursorReporter(ScreenCaptureManager& manager, DaemonState& state, Desktop& desktop, OutputChannel& output,
                   Clock& clock);

    // One report decision.
    void reportCursor();
    // 36 ticks, then the re-apply.
    void runCycle();
    // Cycles forever.
    [[noreturn]] void cursorTick();

private:
    ScreenCaptureManager& manager_;
    DaemonState& state_;
    Desktop& desktop_;
    OutputChannel& output_;
    Clock& clock_;
};

}  // namespace kestrim
