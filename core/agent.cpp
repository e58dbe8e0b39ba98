#include "core/agent.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "capture/stream_settings.h"
#include "core/dispatcher.h"
#include "core/limits.h"
#include "core/signals.h"
#include "input/release_input.h"

namespace kestrim {

Agent::Agent(Platform& platform, Clock& clock, AgentIo io)
    : platform_(platform),
      desktop_(*platform.desktop),
      clock_(clock),
      endProcess_(std::move(io.endProcess)),
      output_(std::move(io.write), [this] { onBrokenOutput(); }),
      reader_(std::move(io.read), kMaxLineBytes),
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
    std::thread([this] { cursorReporter_.cursorTick(); }).detach();
    watchTerminationSignals([this] { exitOnSignal(); });
}

void Agent::serve() {
    while (const auto line = reader_.readCommandLine()) execute(*line);
    captureManager_->stopCapture();
    releaseAllInput(state_, desktop_);
}

void Agent::execute(std::string_view line) { dispatchCommand(line, *this); }

void Agent::exitOnSignal() {
    captureManager_->stopCapture();
    releaseAllInput(state_, desktop_);
    endProcess_();
    std::abort();  // endProcess does not return
}

// Runs with the output lock held, which stays held to the end.
void Agent::onBrokenOutput() {
    releaseAllInput(state_, desktop_);
    endProcess_();
    std::abort();
}

void Agent::keyframe() { state_.requestKeyframe(); }

void Agent::stream(std::optional<int64_t> fps, std::optional<double> quality, std::optional<double> scale) {
    handleStreamCommand(state_, *captureManager_, fps, quality, scale);
}

void Agent::moveBy(double, double) {}
void Agent::moveTo(double, double, std::optional<std::string_view>) {}
void Agent::click(std::string_view, std::string_view) {}
void Agent::scroll(int32_t, int32_t) {}
void Agent::type(std::string_view) {}
void Agent::keyChord(std::string_view) {}
void Agent::clipboardSet(std::string_view) {}
void Agent::clipboardGet() {}

void Agent::releaseAll() { releaseAllInput(state_, desktop_); }

}  // namespace kestrim
