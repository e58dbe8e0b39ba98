#include "platform/sim/sim_desktop.h"

#include <cstdio>
#include <sstream>

namespace kestrim {
namespace {

std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string hex(uint64_t v, int width = 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", width, static_cast<unsigned long long>(v));
    return buffer;
}

}  // namespace

std::string describeEvent(const InputEvent& e) {
    std::string out;
    switch (e.kind) {
    case InputEventKind::Mouse:
        out = "mouse " + std::to_string(static_cast<uint32_t>(e.mouseType)) + " (" + number(e.position.x) +
              "," + number(e.position.y) + ") button=" + std::to_string(e.button);
        if (e.clickState) out += " click=" + std::to_string(*e.clickState);
        if (e.flags) out += " flags=0x" + hex(*e.flags);
        break;
    case InputEventKind::Keyboard:
        out = "key " + std::to_string(e.keyCode) + (e.keyDown ? " down" : " up");
        if (e.flags) out += " flags=0x" + hex(*e.flags);
        if (!e.unicodeText.empty()) {
            out += " text=[";
            for (size_t i = 0; i < e.unicodeText.size(); ++i) {
                if (i) out += ' ';
                out += hex(e.unicodeText[i], 4);
            }
            out += "]";
        }
        break;
    case InputEventKind::Scroll:
        out = "scroll " + std::to_string(e.wheel1) + " " + std::to_string(e.wheel2) + " " +
              std::to_string(e.wheel3);
        break;
    }
    return out;
}

void SimDesktop::setMainDisplayBounds(Rect bounds) {
    std::lock_guard guard(lock_);
    bounds_ = bounds;
}

void SimDesktop::setMainDisplayId(uint32_t id) {
    std::lock_guard guard(lock_);
    mainId_ = id;
}

void SimDesktop::setPointer(std::optional<Point> location) {
    std::lock_guard guard(lock_);
    pointer_ = location;
}

void SimDesktop::setPermissions(bool screenCapture, bool accessibility) {
    std::lock_guard guard(lock_);
    screenCapture_ = screenCapture;
    accessibility_ = accessibility;
}

void SimDesktop::setScreenCaptureRefusalFinal(bool final) {
    std::lock_guard guard(lock_);
    refusalFinal_ = final;
}

void SimDesktop::refuseEvents(RefusePredicate refuse) {
    std::lock_guard guard(lock_);
    refuse_ = std::move(refuse);
}

void SimDesktop::observePosts(PostObserver observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void SimDesktop::observeScreenCaptureChecks(std::function<void()> observer) {
    std::lock_guard guard(lock_);
    screenCaptureCheckObserver_ = std::move(observer);
}

std::vector<std::string> SimDesktop::posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

std::vector<std::string> SimDesktop::operations() const {
    std::lock_guard guard(lock_);
    return operations_;
}

void SimDesktop::clearRecords() {
    std::lock_guard guard(lock_);
    posted_.clear();
    operations_.clear();
}

void SimDesktop::record(std::string operation) { operations_.push_back(std::move(operation)); }

Rect SimDesktop::mainDisplayBounds() {
    std::lock_guard guard(lock_);
    record("mainDisplayBounds");
    return bounds_;
}

uint32_t SimDesktop::mainDisplayId() {
    std::lock_guard guard(lock_);
    record("mainDisplayId");
    return mainId_;
}

std::optional<Point> SimDesktop::pointerLocation() {
    std::lock_guard guard(lock_);
    record("pointerLocation");
    return pointer_;
}

std::unique_ptr<InputEvent> SimDesktop::created(std::unique_ptr<InputEvent> event) {
    std::lock_guard guard(lock_);
    if (refuse_ && refuse_(*event)) {
        record("refuse " + describeEvent(*event));
        return nullptr;
    }
    record("create " + describeEvent(*event));
    return event;
}

std::unique_ptr<InputEvent> SimDesktop::createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) {
    return created(mouseEvent(type, position, button));
}

std::unique_ptr<InputEvent> SimDesktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    return created(keyboardEvent(keyCode, keyDown));
}

std::unique_ptr<InputEvent> SimDesktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    return created(scrollEvent(wheel1, wheel2, wheel3));
}

void SimDesktop::post(const InputEvent& event) {
    std::string described = describeEvent(event);
    PostObserver observer;
    {
        std::lock_guard guard(lock_);
        if (event.kind == InputEventKind::Mouse) pointer_ = event.position;
        record("post " + described);
        posted_.push_back(described);
        observer = observer_;
    }
    if (observer) observer(described);
}

void SimDesktop::finishInput() {
    std::lock_guard guard(lock_);
    record("finishInput");
}

bool SimDesktop::screenCaptureAllowed() {
    std::function<void()> observer;
    {
        std::lock_guard guard(lock_);
        observer = screenCaptureCheckObserver_;
    }
    if (observer) observer();
    std::lock_guard guard(lock_);
    record("screenCaptureAllowed");
    return screenCapture_;
}

bool SimDesktop::screenCaptureRefusalIsFinal() {
    std::lock_guard guard(lock_);
    return refusalFinal_;
}

bool SimDesktop::accessibilityTrusted() {
    std::lock_guard guard(lock_);
    record("accessibilityTrusted");
    return accessibility_;
}

}  // namespace kestrim
