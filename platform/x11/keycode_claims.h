#pragma once

#include <X11/X.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace kestrim::x11 {

class Connection;

// The spare keycodes agents have bound on a display, and to what, kept in a
// property of the root window. An agent killed outright cannot give its
// bindings back; the next agent finds them here, sees that their owner is
// gone, and gives them back for it.
//
// An owner is named by a window its keyboard connection made: the server
// destroys it when that connection closes, however the process ended. The
// window carries a mark, so an id the server has since handed to another
// client is not taken for a live agent; and a claim naming the window of an
// agent that has just started is a leftover, never its own.
//
// The record is read and rewritten whole, so every change is made with the
// server grabbed (see server_grab.h), the keymap change it records with it.
//
// Threads: none of its own; every call is made under its connection's lock.
class KeycodeClaims {
public:
    struct Claim {
        Window owner = 0;
        uint8_t keycode = 0;
        KeySym plain = NoSymbol;
        KeySym shifted = NoSymbol;
        bool operator==(const Claim&) const = default;
    };

    // Makes the owner window; the connection may have no display (the record is then empty).
    explicit KeycodeClaims(Connection& connection);
    ~KeycodeClaims();  // the window goes; claims are for the caller to drop first
    KeycodeClaims(const KeycodeClaims&) = delete;
    KeycodeClaims& operator=(const KeycodeClaims&) = delete;

    Window self() const { return self_; }
    std::vector<Claim> read() const;
    void write(const std::vector<Claim>& claims);
    // Whether `owner` is an agent still connected, other than this one.
    bool ownerAlive(Window owner) const;
    // Sets this agent's claim on `keycode` (dropped when both symbols are NoSymbol).
    void record(uint8_t keycode, KeySym plain, KeySym shifted);

private:
    xcb_connection_t* xcb_;
    xcb_window_t root_;
    xcb_atom_t claimsAtom_ = XCB_ATOM_NONE;
    xcb_atom_t markAtom_ = XCB_ATOM_NONE;
    xcb_window_t self_ = 0;
};

}  // namespace kestrim::x11
