#include "platform/x11/selection_owner.h"

#include <algorithm>
#include <vector>

#include "platform/linux/latin1_text.h"

namespace kestrim::x11 {
namespace {

// A requestor that has not taken a chunk for this long has gone away.
constexpr double kStaleTransferSeconds = 10.0;
// Room left in a request for its own header.
constexpr size_t kRequestHeaderBytes = 100;

}  // namespace

SelectionOwner::SelectionOwner(Connection& connection, const SelectionAtoms& atoms, Clock& clock)
    : xcb_(connection.xcb()),
      atoms_(atoms),
      clock_(clock),
      window_(connection.newWindow()),
      // What a peer without big requests can still take in one property.
      maxChunkBytes_(static_cast<size_t>(xcb_get_setup(xcb_)->maximum_request_length) * 4 - kRequestHeaderBytes) {}

SelectionOwner::~SelectionOwner() { xcb_destroy_window(xcb_, window_); }

bool SelectionOwner::acquire(std::shared_ptr<const std::string> text) {
    xcb_set_selection_owner(xcb_, window_, atoms_.clipboard, XCB_CURRENT_TIME);
    const Owned<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, atoms_.clipboard), nullptr)};
    owned_ = owner && owner->owner == window_;
    text_ = owned_ ? std::move(text) : nullptr;
    return owned_;
}

bool SelectionOwner::stillOwns() {
    if (!owned_) return false;
    const Owned<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, atoms_.clipboard), nullptr)};
    if (!owner || owner->owner != window_) {
        owned_ = false;
        text_.reset();
    }
    return owned_;
}

void SelectionOwner::onSelectionClear(const xcb_selection_clear_event_t& clear) {
    // Only the server's word counts: a clear that was overtaken by this
    // agent taking the selection again is stale.
    if (clear.selection == atoms_.clipboard) stillOwns();
}

void SelectionOwner::onSelectionRequest(const xcb_selection_request_event_t& request) {
    // Clients of the old conventions name no property: the target is used.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool served = false;
    if (request.selection == atoms_.clipboard && owned_) {
        served = request.target == atoms_.multiple ? serveMultiple(request.requestor, property)
                                                   : serveTarget(request.requestor, request.target, property);
    }
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    reply.time = request.time;
    // Events go out as 32 bytes, whatever their type.
    char event[32] = {};
    static_assert(sizeof reply <= sizeof event);
    std::copy_n(reinterpret_cast<const char*>(&reply), sizeof reply, event);
    xcb_send_event(xcb_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
}

bool SelectionOwner::serveTarget(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    if (target == atoms_.targets) {
        writeTargets(requestor, property);
        return true;
    }
    if (!text_) return false;
    if (target == atoms_.utf8String || target == atoms_.text) {
        writeData(requestor, property, atoms_.utf8String, text_);
        return true;
    }
    if (target == XCB_ATOM_STRING) {
        writeData(requestor, property, XCB_ATOM_STRING,
                  std::make_shared<const std::string>(linux_common::latin1FromUtf8(*text_)));
        return true;
    }
    return false;
}

void SelectionOwner::writeTargets(xcb_window_t requestor, xcb_atom_t property) {
    std::vector<xcb_atom_t> offered{atoms_.targets, atoms_.multiple};
    if (text_) offered.insert(offered.end(), {atoms_.utf8String, XCB_ATOM_STRING, atoms_.text});
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(offered.size()), offered.data());
}

// The requestor's property holds (target, property) pairs; each pair it could
// not have gets None for its property.
bool SelectionOwner::serveMultiple(xcb_window_t requestor, xcb_atom_t property) {
    const Owned<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        xcb_, xcb_get_property(xcb_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr)};
    if (!reply || reply->format != 32) return false;
    const auto* words = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(words, words + xcb_get_property_value_length(reply.get()) / 4);
    if (pairs.size() % 2 != 0) return false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const bool served = pairs[i] != atoms_.multiple && pairs[i + 1] != XCB_ATOM_NONE &&
                            serveTarget(requestor, pairs[i], pairs[i + 1]);
        if (!served) pairs[i + 1] = XCB_ATOM_NONE;
    }
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.atomPair, 32,
                        static_cast<uint32_t>(pairs.size()), pairs.data());
    return true;
}

void SelectionOwner::watchProperties(xcb_window_t window, bool watch) {
    const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &mask);
}

void SelectionOwner::writeData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                               std::shared_ptr<const std::string> data) {
    if (data->size() <= maxChunkBytes_) {
        xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<uint32_t>(data->size()), data->data());
        return;
    }
    // INCR: announce the size; each time the requestor deletes the property,
    // the next chunk goes in, and an empty one ends the transfer.
    const TransferKey key{requestor, property};
    forget(key);
    watchProperties(requestor, true);
    const uint32_t size = static_cast<uint32_t>(data->size());
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.incr, 32, 1, &size);
    transfers_[key] = Transfer{type, std::move(data), 0, clock_.now()};
}

void SelectionOwner::onPropertyNotify(const xcb_property_notify_event_t& event) {
    if (event.state != XCB_PROPERTY_DELETE) return;
    const TransferKey key{event.window, event.atom};
    const auto it = transfers_.find(key);
    if (it != transfers_.end()) sendNextChunk(key, it->second);
}

void SelectionOwner::sendNextChunk(const TransferKey& key, Transfer& transfer) {
    const size_t n = std::min(maxChunkBytes_, transfer.data->size() - transfer.offset);
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, key.first, key.second, transfer.type, 8, static_cast<uint32_t>(n),
                        transfer.data->data() + transfer.offset);
    transfer.offset += n;
    transfer.lastActivity = clock_.now();
    if (n == 0) forget(key);  // the empty chunk was the last
}

void SelectionOwner::forget(const TransferKey& key) {
    if (transfers_.erase(key) == 0) return;
    const bool windowStillInUse = std::any_of(transfers_.begin(), transfers_.end(),
                                              [&](const auto& t) { return t.first.first == key.first; });
    if (!windowStillInUse) watchProperties(key.first, false);
}

void SelectionOwner::expireStaleTransfers() {
    const double now = clock_.now();
    std::vector<TransferKey> stale;
    for (const auto& [key, transfer] : transfers_)
        if (now - transfer.lastActivity >= kStaleTransferSeconds) stale.push_back(key);
    for (const auto& key : stale) forget(key);
}

std::optional<double> SelectionOwner::nextDeadline() const {
    std::optional<double> next;
    for (const auto& [key, transfer] : transfers_) {
        const double due = transfer.lastActivity + kStaleTransferSeconds;
        if (!next || due < *next) next = due;
    }
    return next;
}

}  // namespace kestrim::x11
