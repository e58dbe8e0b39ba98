#pragma once

#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/gnome/keyboard_layout.h"
#include "platform/gnome/mutter_session.h"
#include "platform/gnome/pointer_position.h"
#include "platform/gnome/text_keys.h"
#include "platform/linux/scroll_clicks.h"

namespace kestrim::gnome {

// A GNOME desktop through mutter's remote-desktop session: the primary
// monitor as the main display, in its logical pixels; moves at the nearest
// pixel within it, buttons and keys by evdev code, scrolling in wheel steps
// (one per 30 pixels, the rest carried), text by keysym or, for characters
// the layout lacks, through the input method (TextKey).
//
// The pointer position is PointerPosition's: the agent's last move, or
// where the screen cast last showed the pointer; the middle of the display
// before either.
//
// Threads: any. `lock_` guards the bookkeeping and is held while a call is
// handed to the bus thread, so calls go out in the order of the
// bookkeeping (a way out's releases always after the presses they
// release), never while waiting for one. A long text waits between keys
// with the lock released, so a way out never waits for it.
class GnomeDesktop final : public Desktop {
public:
    // How long applications are given to take up the seat's new devices.
    static constexpr double kNewDeviceSettleSeconds = 0.25;
    // Where IBus stands between the keys and the application: after the
    // press of a key it hands on (sooner, the key loses Shift, or Control
    // reaches it from a later key), and after a character it commits (the
    // next key may overtake it, or be dropped by an application still
    // composing).
    static constexpr double kInputMethodKeyGapSeconds = 0.010;
    static constexpr double kInputMethodCommitSeconds = 0.040;
    // Calls handed over and not yet answered, at most.
    static constexpr size_t kCallsInFlight = 16;

    GnomeDesktop(MutterSession& session, PointerPosition& pointer, KeyboardLayout& layout, Clock& clock);

    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position, MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) override;
    void post(const InputEvent& event) override;
    void flushPosted() override;
    // Releases the keys and buttons still down and waits until mutter has
    // taken that in.
    void finishInput() override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;

private:
    using Key = std::pair<TextKey::By, uint32_t>;

    bool canPost();
    // Lock held, for the three below.
    void postMouse(const InputEvent& event, const MutterSession::Running& session);
    void postScroll(const InputEvent& event);
    void postKey(std::unique_lock<std::mutex>& lock, const InputEvent& event, bool paced);
    void typeText(std::u16string_view text, bool paced);
    // Lock held: hands `key` over, keeping the keys down in step; where IBus
    // stands between, waits (the lock released) as it needs.
    void sendKey(std::unique_lock<std::mutex>& lock, const TextKey& key, bool paced);
    // Lock held: hands `work` to the bus thread.
    void hand(std::function<void(RemoteDesktopSession&)> work);
    // Waits, the lock released, until at most `limit` calls are in flight.
    void drain(std::unique_lock<std::mutex>& lock, size_t limit);
    void waitForSeat(const MutterSession::Running& session);

    MutterSession& session_;
    PointerPosition& pointer_;
    KeyboardLayout& layout_;
    Clock& clock_;

    std::mutex lock_;
    bool finished_ = false;
    std::deque<std::future<bool>> inFlight_;
    std::set<uint32_t> buttonsDown_;              // evdev codes
    std::map<KeyCode, uint32_t> chordKeysDown_;   // virtual key code to the evdev code it went down on
    std::set<Key> keysDown_;                      // every key down, chords' and texts'
    linux_common::ScrollAxis verticalScroll_, horizontalScroll_;
};

}  // namespace kestrim::gnome
