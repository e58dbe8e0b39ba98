#pragma once

#include <xcb/xcb.h>

namespace kestrim::x11 {

class Connection;

// The atoms of the clipboard conventions, interned in one round trip.
struct SelectionAtoms {
    explicit SelectionAtoms(Connection& connection);

    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t multiple = XCB_ATOM_NONE;
    xcb_atom_t atomPair = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t text = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t clipboardManager = XCB_ATOM_NONE;
    xcb_atom_t saveTargets = XCB_ATOM_NONE;
    // Where a conversion asked by this agent is delivered, on its own window.
    xcb_atom_t transfer = XCB_ATOM_NONE;
};

}  // namespace kestrim::x11
