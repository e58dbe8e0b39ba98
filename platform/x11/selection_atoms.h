#pragma once

#include <X11/Xlib.h>

namespace kestrim::x11 {

// The atoms of the clipboard conventions, interned in one round trip.
struct SelectionAtoms {
    explicit SelectionAtoms(Display* display);

    Atom clipboard = None;
    Atom targets = None;
    Atom multiple = None;
    Atom atomPair = None;
    Atom utf8String = None;
    Atom text = None;
    Atom incr = None;
    Atom clipboardManager = None;
    Atom saveTargets = None;
    // Where a conversion asked by this agent is delivered, on its own window.
    Atom transfer = None;
};

}  // namespace kestrim::x11
