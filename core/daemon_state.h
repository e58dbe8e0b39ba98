#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/held_input.h"

namespace kestrim {

struct StreamSettings {
    int64_t fps = 0;         // 0..60 once set; 0 means not streaming
    double quality = 0.8;    // JPEG quality, 0.28..0.96 once set
    double scale = 1.0;      // capture size as a fraction of the display, 0.4..1.0 once set
    bool forceKeyframe = true;
};

struct FrameSize {
    int64_t width = 1920;
    int64_t height = 1080;
    bool operator==(const FrameSize&) const = default;
};

// The state the agent's threads share: stream settings, held input and the
// size of the frames being sent.
//
// Threads: every method is one short critical section under the state's own
// lock, callable from any thread. Lock order: this lock is the innermost of
// the agent; it may be taken while the capture manager's lock or the output
// lock is held, and nothing else is ever locked, sent or posted while it is held.
class DaemonState {
public:
    StreamSettings streamSettings() const;
    // Runs `change` on the stream settings in one critical section, so a
    // read-modify-write of several fields is seen whole; `change` must do
    // nothing but that.
    template <typename Change>
    auto changeStreamSettings(Change&& change) {
        std::lock_guard guard(lock_);
        return change(stream_);
    }
    void requestKeyframe();
    void clearKeyframe();

    FrameSize outputSize() const;
    void setOutputSize(FrameSize size);

    void pressButton(MouseButton button);
    void releaseButton(MouseButton button);
    std::optional<MouseButton> firstHeldButton() const;
    void pressKey(KeyCode code);
    void releaseKey(KeyCode code);
    void standKey(KeyCode code, EventFlags flag);
    bool keyStanding(KeyCode code) const;
    EventFlags standingKeyFlags() const;
    HeldInput::Taken takeHeldInput();
    // A copy of both held sets, leaving them as they are.
    HeldInput::Taken heldInput() const;

private:
    mutable std::mutex lock_;
    StreamSettings stream_;
    HeldInput held_;
    FrameSize output_;
};

}  // namespace kestrim
