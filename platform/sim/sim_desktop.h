#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace kestrim {

// One line describing an event with every field that matters for its kind,
// e.g. "mouse 1 (10,20) button=0 click=2", "key 55 down flags=0x120000",
// "key 0 up text=[0048 0069]", "scroll -120 0 0".
std::string describeEvent(const InputEvent& event);

// A deterministic desktop for tests: settable geometry, pointer and
// permissions; it records every operation asked of it, in order, and can be
// told to refuse creating events. Posting a mouse event moves its pointer,
// as on a real desktop.
//
// Threads: any thread, like every Desktop; its own lock guards its records.
class SimDesktop final : public Desktop {
public:
    using RefusePredicate = std::function<bool(const InputEvent&)>;
    using PostObserver = std::function<void(const std::string& described)>;

    void setMainDisplayBounds(Rect bounds);
    void setMainDisplayId(uint32_t id);  // 1 at first
    void setPointer(std::optional<Point> location);
    void setPermissions(bool screenCapture, bool accessibility);
    // Whether a refused screen-capture check is final (it is at first).
    void setScreenCaptureRefusalFinal(bool final);
    // Events for which `refuse` answers true cannot be created.
    void refuseEvents(RefusePredicate refuse);
    // Called, outside the lock, with each posted event's description.
    void observePosts(PostObserver observer);
    // Called, outside the lock, at each screen-capture permission check.
    void observeScreenCaptureChecks(std::function<void()> observer);

    // Descriptions of the events posted, in order.
    std::vector<std::string> posted() const;
    // Every operation: queries, creations (and refusals) and posts, in order.
    std::vector<std::string> operations() const;
    void clearRecords();

    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position,
                                                 MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2,
                                                  int32_t wheel3) override;
    void post(const InputEvent& event) override;
    void finishInput() override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;
    bool screenCaptureRefusalIsFinal() override;

private:
    std::unique_ptr<InputEvent> created(std::unique_ptr<InputEvent> event);
    void record(std::string operation);

    mutable std::mutex lock_;
    Rect bounds_{0, 0, 1440, 900};
    uint32_t mainId_ = 1;
    std::optional<Point> pointer_ = Point{0, 0};
    bool screenCapture_ = true;
    bool accessibility_ = true;
    bool refusalFinal_ = true;
    RefusePredicate refuse_;
    PostObserver observer_;
    std::function<void()> screenCaptureCheckObserver_;
    std::vector<std::string> posted_;
    std::vector<std::string> operations_;
};

}  // namespace kestrim
