#include "capture/cursor_reports.h"

namespace kestrim {

CursorReporter::CursorReporter(ScreenCaptureManager& manager, DaemonState& state, Desktop& desktop,
                               OutputChannel& output, Clock& clock)
    : manager_(manager), state_(state), desktop_(desktop), output_(output), clock_(clock) {}

void CursorReporter::reportCursor() {
    if (state_.streamSettings().fps <= 0) return;
    const FrameSize output = state_.outputSize();
    const FramePoint cursor = cursorInFrame(desktop_, output.width, output.height);
    if (!manager_.lastSent().claimCursorReport(clock_.now(), cursor, kRestInterval)) return;
    output_.sendPacket(cursorReportPayload(output, cursor));
}

void CursorReporter::runCycle() {
    for (int tick = 0; tick < kTicksPerReapply; ++tick) {
        clock_.sleepFor(kTickInterval);
        manager_.followMainDisplay();
        reportCursor();
    }
    manager_.applyCaptureSettings();
}

void CursorReporter::cursorTick() {
    for (;;) runCycle();
}

}  // namespace kestrim
