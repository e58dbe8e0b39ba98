#include "platform/x11/selection_owner.h"

#include <X11/Xatom.h>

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

SelectionOwner::SelectionOwner(Display* display, const SelectionAtoms& atoms, Clock& clock)
    : display_(display),
      atoms_(atoms),
      clock_(clock),
      window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
      // What a peer without big requests can still take in one property.
      maxChunkBytes_(static_cast<size_t>(XMaxRequestSize(display)) * 4 - kRequestHeaderBytes) {}

SelectionOwner::~SelectionOwner() { XDestroyWindow(display_, window_); }

bool SelectionOwner::acquire(std::shared_ptr<const std::string> text) {
    XSetSelectionOwner(display_, atoms_.clipboard, window_, CurrentTime);
    owned_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
    text_ = owned_ ? std::move(text) : nullptr;
    return owned_;
}

bool SelectionOwner::stillOwns() {
    if (owned_ && XGetSelectionOwner(display_, atoms_.clipboard) != window_) {
        owned_ = false;
        text_.reset();
    }
    return owned_;
}

void SelectionOwner::onSelectionClear(const XSelectionClearEvent& clear) {
    // Only the server's word counts: a clear that was overtaken by this
    // agent taking the selection again is stale.
    if (clear.selection == atoms_.clipboard) stillOwns();
}

void SelectionOwner::onSelectionRequest(const XSelectionRequestEvent& request) {
    // Clients of the old conventions name no property: the target is used.
    const Atom property = request.property != None ? request.property : request.target;
    bool served = false;
    if (request.selection == atoms_.clipboard && owned_) {
        served = request.target == atoms_.multiple ? serveMultiple(request.requestor, property)
                                                   : serveTarget(request.requestor, request.target, property);
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = served ? property : None;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
}

bool SelectionOwner::serveTarget(Window requestor, Atom target, Atom property) {
    if (target == atoms_.targets) {
        writeTargets(requestor, property);
        return true;
    }
    if (!text_) return false;
    if (target == atoms_.utf8String || target == atoms_.text) {
        writeData(requestor, property, atoms_.utf8String, text_);
        return true;
    }
    if (target == XA_STRING) {
        writeData(requestor, property, XA_STRING,
                  std::make_shared<const std::string>(linux_common::latin1FromUtf8(*text_)));
        return true;
    }
    return false;
}

void SelectionOwner::writeTargets(Window requestor, Atom property) {
    std::vector<Atom> offered{atoms_.targets, atoms_.multiple};
    if (text_) offered.insert(offered.end(), {atoms_.utf8String, XA_STRING, atoms_.text});
    XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
}

// The requestor's property holds (target, property) pairs; each pair it could
// not have gets None for its property.
bool SelectionOwner::serveMultiple(Window requestor, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, requestor, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success ||
        format != 32 || count % 2 != 0) {
        if (data) XFree(data);
        return false;
    }
    // Format 32 comes as longs, whatever their size.
    std::vector<Atom> pairs(reinterpret_cast<const unsigned long*>(data),
                            reinterpret_cast<const unsigned long*>(data) + count);
    XFree(data);
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const bool served = pairs[i] != atoms_.multiple && pairs[i + 1] != None &&
                            serveTarget(requestor, pairs[i], pairs[i + 1]);
        if (!served) pairs[i + 1] = None;
    }
    XChangeProperty(display_, requestor, property, atoms_.atomPair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
}

void SelectionOwner::writeData(Window requestor, Atom property, Atom type,
                               std::shared_ptr<const std::string> data) {
    if (data->size() <= maxChunkBytes_) {
        XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        return;
    }
    // INCR: announce the size; each time the requestor deletes the property,
    // the next chunk goes in, and an empty one ends the transfer.
    const TransferKey key{requestor, property};
    forget(key);
    XSelectInput(display_, requestor, PropertyChangeMask);
    const long size = static_cast<long>(data->size());
    XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_[key] = Transfer{type, std::move(data), 0, clock_.now()};
}

void SelectionOwner::onPropertyNotify(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) return;
    const TransferKey key{event.window, event.atom};
    const auto it = transfers_.find(key);
    if (it != transfers_.end()) sendNextChunk(key, it->second);
}

void SelectionOwner::sendNextChunk(const TransferKey& key, Transfer& transfer) {
    const size_t n = std::min(maxChunkBytes_, transfer.data->size() - transfer.offset);
    XChangeProperty(display_, key.first, key.second, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.offset),
                    static_cast<int>(n));
    transfer.offset += n;
    transfer.lastActivity = clock_.now();
    if (n == 0) forget(key);  // the empty chunk was the last
}

void SelectionOwner::forget(const TransferKey& key) {
    if (transfers_.erase(key) == 0) return;
    const bool windowStillInUse = std::any_of(transfers_.begin(), transfers_.end(),
                                              [&](const auto& t) { return t.first.first == key.first; });
    if (!windowStillInUse) XSelectInput(display_, key.first, NoEventMask);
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
