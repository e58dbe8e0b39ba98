// A small X client that plays the other side of the clipboard for the tests,
// written apart from the agent's own selection code:
//   clipboard-peer offer TYPE   owns CLIPBOARD with standard input's bytes,
//                               offered as TYPE only (STRING, UTF8_STRING),
//                               by INCR when above 64 KiB
//   clipboard-peer silent       owns CLIPBOARD and never answers a request
//   clipboard-peer manager      a clipboard manager: keeps the text asked to
//                               be saved (SAVE_TARGETS, then MULTIPLE)
// It prints "ready" once it owns its selection, and what it saved.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 65536;

Display* display = nullptr;
Window window = 0;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

void announce(const std::string& line) {
    std::cout << line << std::endl;
}

bool own(Atom selection) {
    XSetSelectionOwner(display, selection, window, CurrentTime);
    return XGetSelectionOwner(display, selection) == window;
}

void notify(const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

std::vector<unsigned char> property(Window w, Atom name, Atom* type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(display, w, name, 0, 1 << 24, True, AnyPropertyType, type, &format, &count, &after,
                           &data) == Success && data) {
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        out.assign(data, data + count * unit);
        XFree(data);
    }
    return out;
}

int offer(Atom type, const std::string& bytes) {
    const Atom targets = atom("TARGETS"), incr = atom("INCR");
    if (!own(atom("CLIPBOARD"))) return 1;
    announce("ready");
    // One INCR transfer at a time is enough for the tests.
    Window incrWindow = 0;
    Atom incrProperty = None;
    size_t sent = 0;
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionClear) return 0;
        if (e.type == PropertyNotify && e.xproperty.window == incrWindow && e.xproperty.atom == incrProperty &&
            e.xproperty.state == PropertyDelete) {
            const size_t n = std::min(kChunkBytes, bytes.size() - sent);
            XChangeProperty(display, incrWindow, incrProperty, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data() + sent), static_cast<int>(n));
            XFlush(display);
            sent += n;
            if (n == 0) incrWindow = 0;
            continue;
        }
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        if (r.target == targets) {
            const Atom offered[] = {targets, type};
            XChangeProperty(display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            notify(r, r.property);
        } else if (r.target != type) {
            notify(r, None);
        } else if (bytes.size() <= kChunkBytes) {
            XChangeProperty(display, r.requestor, r.property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            notify(r, r.property);
        } else {
            incrWindow = r.requestor;
            incrProperty = r.property;
            sent = 0;
            XSelectInput(display, incrWindow, PropertyChangeMask);
            const long size = static_cast<long>(bytes.size());
            XChangeProperty(display, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            notify(r, r.property);
        }
    }
}

int silent() {
    if (!own(atom("CLIPBOARD"))) return 1;
    announce("ready");
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) announce("ignored a request");
    }
}

// Saves what SAVE_TARGETS names, fetched in one MULTIPLE request, as the
// common clipboard managers do.
int manager() {
    const Atom clipboard = atom("CLIPBOARD"), multiple = atom("MULTIPLE"), atomPair = atom("ATOM_PAIR");
    const Atom saveTargets = atom("SAVE_TARGETS"), utf8 = atom("UTF8_STRING");
    if (!own(atom("CLIPBOARD_MANAGER"))) return 1;
    announce("ready");
    XSelectionRequestEvent saving{};
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest && e.xselectionrequest.target == saveTargets) {
            saving = e.xselectionrequest;
            Atom type = None;
            const auto listed = property(saving.requestor, saving.property, &type);
            const auto* targets = reinterpret_cast<const long*>(listed.data());
            std::vector<long> pairs;
            std::string names;
            for (size_t i = 0; i < listed.size() / sizeof(long); ++i) {
                char* name = XGetAtomName(display, static_cast<Atom>(targets[i]));
                names += std::string(names.empty() ? "" : " ") + name;
                pairs.push_back(targets[i]);
                pairs.push_back(static_cast<long>(atom(("SAVED_" + std::string(name)).c_str())));
                XFree(name);
            }
            announce("asked to save " + names);
            XChangeProperty(display, window, multiple, atomPair, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
            XConvertSelection(display, clipboard, multiple, multiple, window, CurrentTime);
            XFlush(display);
        } else if (e.type == SelectionNotify && e.xselection.selection == clipboard) {
            Atom type = None;
            const auto answered = property(window, multiple, &type);
            const auto* pairs = reinterpret_cast<const long*>(answered.data());
            for (size_t i = 0; i + 1 < answered.size() / sizeof(long); i += 2) {
                if (static_cast<Atom>(pairs[i]) != utf8 || pairs[i + 1] == None) continue;
                const auto text = property(window, static_cast<Atom>(pairs[i + 1]), &type);
                announce("saved " + std::string(text.begin(), text.end()));
            }
            notify(saving, saving.property);
            return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    display = XOpenDisplay(nullptr);
    if (!display || argc < 2) return 2;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const std::string mode = argv[1];
    if (mode == "offer" && argc == 3) {
        const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        return offer(atom(argv[2]), bytes);
    }
    if (mode == "silent") return silent();
    if (mode == "manager") return manager();
    return 2;
}
