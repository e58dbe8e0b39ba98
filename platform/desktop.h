#pragma once

#include <memory>
#include <optional>

#include "platform/geometry.h"
#include "platform/input_event.h"

namespace kestrim {

// The desktop's display geometry, pointer, synthetic events and permissions.
//
// Threads: every operation may be called from any thread, at the same time
// as any other (command handlers, the cursor loop, the frame pipeline, the
// signal watcher and a failing output write all reach it). No lock of the
// core is held around a call.
//
// Events: create* makes an event, or returns null when the event "cannot be
// created" (no display connection, the desktop refuses it); the caller then
// skips that event and carries on. The caller owns a created event, fills in
// the fields of its kind, posts it at most once and drops it. Posting does not
// wait for delivery.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Bounds of the main display in global display coordinates. Queried afresh
    // on every call; never cached by the core.
    virtual Rect mainDisplayBounds() = 0;
    // Identifier of the main display, as the capture service names displays.
    virtual uint32_t mainDisplayId() = 0;
    // The pointer position, or nothing when it cannot be read.
    virtual std::optional<Point> pointerLocation() = 0;

    virtual std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) = 0;
    virtual std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) = 0;
    virtual std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2,
                                                          int32_t wheel3) = 0;
    virtual void post(const InputEvent& event) = 0;
    // A post may leave its event on the way to the desktop, so that a burst
    // of commands costs one write; this sends everything posted so far. The
    // command loop calls it whenever its input runs dry, and every few
    // milliseconds during a burst; finishInput sends everything too.
    virtual void flushPosted() {}
    // Called once on each way out, after the held input is released: lets go
    // of anything the desktop itself still holds down, puts back what it
    // changed for the agent's input, and drops every later post. May wait a
    // moment, so that events already posted are read as they were meant.
    virtual void finishInput() {}

    // Neither check ever asks the user anything.
    virtual bool screenCaptureAllowed() = 0;
    virtual bool accessibilityTrusted() = 0;
    // Whether a false from screenCaptureAllowed is final. Where the check can
    // refuse a process that holds the permission (macOS, for the child of a
    // permitted application), only asking the capture service for its
    // content tells.
    virtual bool screenCaptureRefusalIsFinal() { return true; }
};

}  // namespace kestrim
