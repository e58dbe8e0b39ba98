#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/x11/selection_atoms.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// Reads the CLIPBOARD selection of another client as text: UTF8_STRING, or
// STRING from an owner that has no UTF8_STRING; whole or by INCR. One
// conversion at a time.
//
// The wait is bounded: a conversion ends without text after a second in
// which the owner did nothing, and after a few seconds in any case, so a
// silent or trickling owner never holds the agent up for long. An abandoned
// conversion takes its window with it, so a late owner's answer can never
// be taken for the next conversion's.
//
// Threads: the clipboard's event thread only. It makes calls on that
// thread's connection and keeps no lock.
class SelectionRequestor {
public:
    // The text (valid UTF-8; at least the first `maxBytes` bytes of it), or
    // nothing.
    using Done = std::function<void(std::optional<std::string> text)>;

    SelectionRequestor(Connection& connection, const SelectionAtoms& atoms, Clock& clock);
    ~SelectionRequestor();
    SelectionRequestor(const SelectionRequestor&) = delete;
    SelectionRequestor& operator=(const SelectionRequestor&) = delete;

    xcb_window_t window() const { return window_; }
    bool busy() const { return state_ != State::Idle; }

    // Starts a conversion; `done` is called once, from one of the calls below.
    void start(size_t maxBytes, Done done);
    void onSelectionNotify(const xcb_selection_notify_event_t& event);
    void onPropertyNotify(const xcb_property_notify_event_t& event);
    // Gives up when the owner has been silent too long.
    void checkDeadline();
    std::optional<double> nextDeadline() const;

private:
    enum class State { Idle, AwaitingNotify, Incremental };

    void request(xcb_atom_t target);
    // Takes the transfer property's content, within what is still wanted,
    // and deletes it (which, in an INCR transfer, asks for the next chunk).
    bool takeProperty(xcb_atom_t* type, std::string* bytes);
    void keep(xcb_atom_t type, const std::string& bytes);
    void progress();
    void finish(std::optional<std::string> text);
    void abandon();
    xcb_window_t newWindow();

    Connection& connection_;
    xcb_connection_t* xcb_;
    const SelectionAtoms& atoms_;
    Clock& clock_;
    xcb_window_t window_;
    State state_ = State::Idle;
    xcb_atom_t target_ = XCB_ATOM_NONE;
    xcb_atom_t type_ = XCB_ATOM_NONE;
    size_t keepBytes_ = 0;
    std::string received_;
    double silenceDeadline_ = 0;
    double finalDeadline_ = 0;
    Done done_;
};

}  // namespace kestrim::x11
