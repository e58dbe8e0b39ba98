#include "tests/x11/event_recorder.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <stdexcept>

namespace kestrim::test {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The character a keysym types: Latin-1 and Unicode keysyms, Return and Tab.
std::string textOf(KeySym sym) {
    if (sym == XK_Return) return "\n";
    if (sym == XK_Tab) return "\t";
    if ((sym >= 0x20 && sym < 0x7F) || (sym >= 0xA0 && sym <= 0xFF)) return utf8(static_cast<char32_t>(sym));
    if ((sym & 0xFF000000) == 0x01000000) return utf8(static_cast<char32_t>(sym & 0x00FFFFFF));
    return "";
}

}  // namespace

EventRecorder::EventRecorder(const std::string& display, bool takeFocus) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) throw std::runtime_error("cannot open " + display);
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                            DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWEventMask, &attributes);
    XMapWindow(display_, window_);
    for (XEvent e;;) {
        XNextEvent(display_, &e);
        if (e.type == MapNotify) break;
    }
    if (takeFocus) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // An XKB client is told of keymap changes by XKB events, not MappingNotify.
    XkbQueryExtension(display_, nullptr, &xkbEventBase_, nullptr, nullptr, nullptr);
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    loadKeymap();
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
}

EventRecorder::~EventRecorder() {
    stopping_ = true;
    thread_.join();
    XkbFreeKeyboard(keymap_, 0, True);
    XCloseDisplay(display_);
}

void EventRecorder::loadKeymap() {
    if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
    keymap_ = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
}

void EventRecorder::takeKeymapChanges() {
    if (reloadNeeded_) {
        loadKeymap();
    } else if (changes_.changed) {
        XkbGetMapChanges(display_, keymap_, &changes_);
    }
    reloadNeeded_ = false;
    changes_ = XkbMapChangesRec{};
}

void EventRecorder::run() {
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    while (!stopping_) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            record(event);
        }
        poll(&p, 1, 20);
    }
}

// A keymap change is read back from the server when the next key event
// needs it, and then only the part that changed: typing that rebinds
// keycodes all the time sends thousands of changes, and a recorder that
// fell behind them would look keys up in a keymap made after they were sent.
void EventRecorder::record(XEvent& event) {
    ReceivedEvent r;
    r.type = event.type;
    if (event.type == xkbEventBase_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbMapNotify)
            XkbNoteMapChanges(&changes_, const_cast<XkbMapNotifyEvent*>(&xkb.map), XkbAllClientInfoMask);
        else
            reloadNeeded_ = true;
        return;
    }
    switch (event.type) {
    case MappingNotify:
        reloadNeeded_ = true;
        return;
    case KeyPress:
    case KeyRelease: {
        takeKeymapChanges();
        const XKeyEvent& k = event.xkey;
        r.state = k.state;
        unsigned consumed = 0;
        XkbTranslateKeyCode(keymap_, static_cast<KeyCode>(k.keycode), k.state, &consumed, &r.keysym);
        XkbTranslateKeyCode(keymap_, static_cast<KeyCode>(k.keycode), 0, &consumed, &r.plainKeysym);
        if (event.type == KeyPress) r.text = textOf(r.keysym);
        r.x = k.x_root;
        r.y = k.y_root;
        break;
    }
    case ButtonPress:
    case ButtonRelease:
        r.state = event.xbutton.state;
        r.button = event.xbutton.button;
        r.x = event.xbutton.x_root;
        r.y = event.xbutton.y_root;
        break;
    case MotionNotify:
        r.state = event.xmotion.state;
        r.x = event.xmotion.x_root;
        r.y = event.xmotion.y_root;
        break;
    default:
        return;
    }
    std::lock_guard guard(lock_);
    events_.push_back(r);
}

std::vector<ReceivedEvent> EventRecorder::waitFor(const std::function<bool(const ReceivedEvent&)>& match,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard guard(lock_);
            for (const auto& e : events_)
                if (match(e)) return events_;
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("expected event never came");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<ReceivedEvent> EventRecorder::events() {
    std::lock_guard guard(lock_);
    return events_;
}

void EventRecorder::clear() {
    std::lock_guard guard(lock_);
    events_.clear();
}

std::string typedText(const std::vector<ReceivedEvent>& events) {
    std::string text;
    for (const auto& e : events) text += e.text;
    return text;
}

}  // namespace kestrim::test
