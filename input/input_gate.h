#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/desktop.h"

namespace kestrim {

// The desktop as the input commands see it: it passes everything on to the
// desktop until a way out closes it, and from then on passes only releases
// (key-ups, button-ups). A command still running on the main thread when a
// way out releases the held input then presses nothing after that release (no
// chord's main key without its modifiers, no button after its release), while
// the release half of what it pressed still goes out: between its release
// and its bookkeeping it may already be gone from the held set the way out
// takes.
//
// Threads: any thread. Lock order: the gate's lock is held only to look at
// its two fields, never across a post, so a post may run into the gate again
// (a test desktop's observer does). close() may be called with the output
// lock held (a failing write's way out).
class InputGate final : public Desktop {
public:
    explicit InputGate(Desktop& desktop);

    // Drops every later post but releases, and returns once the posts in
    // flight have ended. Must not be called from inside a post.
    void close();

    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position,
                                                 MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2,
                                                  int32_t wheel3) override;
    void post(const InputEvent& event) override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;

private:
    Desktop& desktop_;
    std::mutex lock_;  // guards the two fields below
    bool closed_ = false;
    int posting_ = 0;  // posts in flight
    std::condition_variable postEnded_;
};

}  // namespace kestrim
