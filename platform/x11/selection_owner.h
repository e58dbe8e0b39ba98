#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/clock.h"
#include "platform/x11/selection_atoms.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// Owns the CLIPBOARD selection for the agent and answers other clients'
// requests for it: TARGETS, the text as UTF8_STRING, TEXT and STRING, several
// of these at once (MULTIPLE), and INCR for texts larger than one request
// may carry. A transfer under way goes on after the selection is lost, as
// the conventions ask; one whose requestor stops taking chunks is dropped.
//
// Threads: the clipboard's event thread only. It makes calls on that
// thread's connection and keeps no lock.
class SelectionOwner {
public:
    SelectionOwner(Connection& connection, const SelectionAtoms& atoms, Clock& clock);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    xcb_window_t window() const { return window_; }

    // Takes the selection to serve `text`; null owns it with no text (an
    // empty clipboard). False when the server did not make this the owner.
    bool acquire(std::shared_ptr<const std::string> text);
    // Asks the server whether this is still the owner, and forgets the text
    // when it is not.
    bool stillOwns();
    // The text served; null when not the owner or owning no text.
    const std::shared_ptr<const std::string>& text() const { return text_; }

    void onSelectionRequest(const xcb_selection_request_event_t& request);
    void onSelectionClear(const xcb_selection_clear_event_t& clear);
    // Property changes on requestors' windows: a deleted property asks for
    // the next chunk of an INCR transfer.
    void onPropertyNotify(const xcb_property_notify_event_t& event);
    // Drops transfers whose requestor has gone quiet.
    void expireStaleTransfers();
    // When expireStaleTransfers next has work, if ever.
    std::optional<double> nextDeadline() const;

private:
    struct Transfer {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::shared_ptr<const std::string> data;
        size_t offset = 0;
        double lastActivity = 0;
    };
    using TransferKey = std::pair<xcb_window_t, xcb_atom_t>;  // requestor window, property

    bool serveTarget(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool serveMultiple(xcb_window_t requestor, xcb_atom_t property);
    void writeTargets(xcb_window_t requestor, xcb_atom_t property);
    void writeData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::shared_ptr<const std::string> data);
    void watchProperties(xcb_window_t window, bool watch);
    void sendNextChunk(const TransferKey& key, Transfer& transfer);
    void forget(const TransferKey& key);

    xcb_connection_t* xcb_;
    const SelectionAtoms& atoms_;
    Clock& clock_;
    xcb_window_t window_;
    size_t maxChunkBytes_;
    bool owned_ = false;
    std::shared_ptr<const std::string> text_;
    std::map<TransferKey, Transfer> transfers_;
};

}  // namespace kestrim::x11
