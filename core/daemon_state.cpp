#include "core/daemon_state.h"

namespace kestrim {

StreamSettings DaemonState::streamSettings() const {
    std::lock_guard guard(lock_);
    return stream_;
}

void DaemonState::requestKeyframe() {
    std::lock_guard guard(lock_);
    stream_.forceKeyframe = true;
}

void DaemonState::clearKeyframe() {
    std::lock_guard guard(lock_);
    stream_.forceKeyframe = false;
}

FrameSize DaemonState::outputSize() const {
    std::lock_guard guard(lock_);
    return output_;
}

void DaemonState::setOutputSize(FrameSize size) {
    std::lock_guard guard(lock_);
    output_ = size;
}

void DaemonState::pressButton(MouseButton button) {
    std::lock_guard guard(lock_);
    held_.addButton(button);
}

void DaemonState::releaseButton(MouseButton button) {
    std::lock_guard guard(lock_);
    held_.removeButton(button);
}

std::optional<MouseButton> DaemonState::firstHeldButton() const {
    std::lock_guard guard(lock_);
    return held_.firstButton();
}

void DaemonState::pressKey(KeyCode code) {
    std::lock_guard guard(lock_);
    held_.addKey(code);
}

void DaemonState::releaseKey(KeyCode code) {
    std::lock_guard guard(lock_);
    held_.removeKey(code);
}

void DaemonState::standKey(KeyCode code, EventFlags flag) {
    std::lock_guard guard(lock_);
    held_.standKey(code, flag);
}

bool DaemonState::keyStanding(KeyCode code) const {
    std::lock_guard guard(lock_);
    return held_.standing(code);
}

EventFlags DaemonState::standingKeyFlags() const {
    std::lock_guard guard(lock_);
    return held_.standingFlags();
}

HeldInput::Taken DaemonState::takeHeldInput() {
    std::lock_guard guard(lock_);
    return held_.take();
}

HeldInput::Taken DaemonState::heldInput() const {
    std::lock_guard guard(lock_);
    return held_.copy();
}

}  // namespace kestrim
