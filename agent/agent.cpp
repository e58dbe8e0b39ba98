#include "agent/agent.h"

#include <cstdlib>
#include <string>

#include "clipboard/clipboard_bridge.h"
#include "capture/stream_settings.h"
#include "core/dispatcher.h"
#include "core/limits.h"
#include "core/long_running_work.h"
#include "agent/signals.h"
#include "input/key_chord.h"
#include "input/mouse_buttons.h"
#include "input/pointer_motion.h"
#include "input/release_input.h"
#include "input/text_typing.h"

namespace kestrim {
namespace {

// The longest a burst of commands keeps its events from the desktop.
constexpr double kMaxEventHoldSeconds = 0.005;

}  // namespace

Agent::Agent(Platform& platform, Clock& clock, AgentIo io)
    : desktop_(*platform.desktop),
      commandDesktop_(desktop_),
      pasteboard_(*platform.pasteboard),
      clock_(clock),
      endProcess_(std::move(io.endProcess)),
      output_(std::move(io.write), [this] { onBrokenOutput(); }),
      reader_(std::move(io.input), kMaxLineBytes),
      flushPacer_(clock_, kMaxEventHoldSeconds),
      captureManager_(ScreenCaptureManager::create(
          {state_, desktop_, *platform.captureService, *platform.jpegEncoder, output_, clock_})),
      mainDisplayBounds_(desktop_.mainDisplayBounds()),
      cursorReporter_(*captureManager_, state_, desktop_, output_, clock_) {}

void Agent::announce() {
    output_.sendText(desktop_.screenCaptureAllowed() ? "PERM|SCREEN=1" : "PERM|SCREEN=0");
    output_.sendText(desktop_.accessibilityTrusted() ? "PERM|AX=1" : "PERM|AX=0");
    output_.sendText("READY|" + std::to_string(static_cast<int64_t>(mainDisplayBounds_.width)) + "|" +
                     std::to_string(static_cast<int64_t>(mainDisplayBounds_.height)));
}

void Agent::startBackgroundWork() {
    startLongRunningWork([this] { cursorReporter_.cursorTick(); });
    watchTerminationSignals([this] { exitOnSignal(); });
}

void Agent::serve() {
    while (const auto line = reader_.readCommandLine()) {
        execute(*line);
        if (flushPacer_.afterCommand(reader_.lineWaiting())) desktop_.flushPosted();
    }
    captureManager_->stopCapture();
    releaseInputForGood();
    // Last, as it may wait a moment for a clipboard keeper.
    pasteboard_.handOver();
}

// Every way out: the command in flight posts nothing more, nothing the agent
// pressed stays down, and the desktop takes no further input from it.
void Agent::releaseInputForGood() {
    commandDesktop_.close();
    releaseAllInput(state_, desktop_);
    desktop_.finishInput();
}

void Agent::execute(std::string_view line) { dispatchCommand(line, *this); }

void Agent::exitOnSignal() {
    captureManager_->stopCapture();
    releaseInputForGood();
    endProcess_();
    std::abort();  // endProcess does not return
}

// Runs with the output lock held, which stays held to the end.
void Agent::onBrokenOutput() {
    releaseInputForGood();
    endProcess_();
    std::abort();
}

void Agent::keyframe(std::optional<uint16_t> answerNumber) { captureManager_->requestKeyframe(answerNumber); }

void Agent::stream(std::optional<int64_t> fps, std::optional<double> quality, std::optional<double> scale) {
    handleStreamCommand(state_, *captureManager_, fps, quality, scale);
}

void Agent::moveBy(double dx, double dy) { movePointerBy(state_, commandDesktop_, dx, dy); }

void Agent::moveTo(double x, double y, std::optional<std::string_view> action) {
    movePointerTo(state_, commandDesktop_, x, y, action);
}

void Agent::click(std::string_view button, std::string_view action) {
    performButtonAction(state_, commandDesktop_, button, action, std::nullopt);
}

void Agent::scroll(int32_t horizontal, int32_t vertical) { scrollBy(commandDesktop_, horizontal, vertical); }
void Agent::type(std::string_view base64Text) { typeBase64Text(keyTables_, state_, commandDesktop_, base64Text); }
void Agent::keyChord(std::string_view chord) { pressKeyChord(keyTables_, state_, commandDesktop_, chord); }
void Agent::holdKeys(std::string_view chord) { holdKeyChord(keyTables_, state_, commandDesktop_, chord); }
void Agent::releaseKeys(std::string_view chord) { releaseKeyChord(keyTables_, state_, commandDesktop_, chord); }
// The clipboard commands may wait, and a K|ctrl+c held back from the desktop
// meanwhile would leave CLIP_GET the old text: what a burst posted goes first.
void Agent::clipboardSet(std::string_view base64Text) {
    desktop_.flushPosted();
    setClipboardText(base64Text, pasteboard_, output_);
}

void Agent::clipboardGet() {
    desktop_.flushPosted();
    sendClipboardText(pasteboard_, output_);
}

void Agent::releaseAll() { releaseAllInput(state_, commandDesktop_); }

}  // namespace kestrim
