#include "platform/x11/selection_requestor.h"

#include <algorithm>

#include "platform/linux/latin1_text.h"

namespace kestrim::x11 {
namespace {

constexpr double kSilenceSeconds = 1.0;
constexpr double kConversionSeconds = 5.0;
// Bytes kept past the caller's limit, so a character that straddles it
// arrives whole and is not mistaken for a broken one.
constexpr size_t kStraddleBytes = 4;

}  // namespace

SelectionRequestor::SelectionRequestor(Connection& connection, const SelectionAtoms& atoms, Clock& clock)
    : connection_(connection), xcb_(connection.xcb()), atoms_(atoms), clock_(clock), window_(newWindow()) {}

SelectionRequestor::~SelectionRequestor() { xcb_destroy_window(xcb_, window_); }

xcb_window_t SelectionRequestor::newWindow() { return connection_.newWindow(XCB_EVENT_MASK_PROPERTY_CHANGE); }

void SelectionRequestor::start(size_t maxBytes, Done done) {
    done_ = std::move(done);
    keepBytes_ = maxBytes + kStraddleBytes;
    received_.clear();
    type_ = XCB_ATOM_NONE;
    finalDeadline_ = clock_.now() + kConversionSeconds;
    request(atoms_.utf8String);
}

void SelectionRequestor::request(xcb_atom_t target) {
    target_ = target;
    state_ = State::AwaitingNotify;
    xcb_delete_property(xcb_, window_, atoms_.transfer);
    xcb_convert_selection(xcb_, window_, atoms_.clipboard, target, atoms_.transfer, XCB_CURRENT_TIME);
    progress();
}

void SelectionRequestor::progress() {
    silenceDeadline_ = std::min(clock_.now() + kSilenceSeconds, finalDeadline_);
}

void SelectionRequestor::onSelectionNotify(const xcb_selection_notify_event_t& event) {
    if (state_ != State::AwaitingNotify || event.requestor != window_ || event.selection != atoms_.clipboard ||
        event.target != target_)
        return;
    if (event.property == XCB_ATOM_NONE) {
        // Refused: an owner of the old conventions may still have STRING.
        if (target_ == atoms_.utf8String) {
            request(XCB_ATOM_STRING);
        } else {
            finish(std::nullopt);
        }
        return;
    }
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
    if (!takeProperty(&type, &bytes)) {
        finish(std::nullopt);
    } else if (type == atoms_.incr) {
        // Deleting the announcement (done above) asked for the first chunk.
        state_ = State::Incremental;
        progress();
    } else {
        keep(type, bytes);
        finish(std::move(received_));
    }
}

void SelectionRequestor::onPropertyNotify(const xcb_property_notify_event_t& event) {
    if (state_ != State::Incremental || event.window != window_ || event.atom != atoms_.transfer ||
        event.state != XCB_PROPERTY_NEW_VALUE)
        return;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string chunk;
    if (!takeProperty(&type, &chunk)) {
        finish(std::nullopt);
        return;
    }
    if (chunk.empty()) {
        finish(std::move(received_));
        return;
    }
    keep(type, chunk);
    progress();
}

bool SelectionRequestor::takeProperty(xcb_atom_t* type, std::string* bytes) {
    const size_t wanted = keepBytes_ - std::min(keepBytes_, received_.size());
    const auto cookie = xcb_get_property(xcb_, 0, window_, atoms_.transfer, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                         static_cast<uint32_t>(wanted / 4 + 1));
    xcb_delete_property(xcb_, window_, atoms_.transfer);
    const Owned<xcb_get_property_reply_t> reply{xcb_get_property_reply(xcb_, cookie, nullptr)};
    if (!reply || reply->type == XCB_ATOM_NONE) return false;
    *type = reply->type;
    if (reply->format == 8)
        bytes->assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    return true;
}

void SelectionRequestor::keep(xcb_atom_t type, const std::string& bytes) {
    if (type_ == XCB_ATOM_NONE) type_ = type;
    const size_t room = keepBytes_ - std::min(keepBytes_, received_.size());
    received_.append(bytes, 0, std::min(room, bytes.size()));
}

void SelectionRequestor::checkDeadline() {
    if (busy() && clock_.now() >= silenceDeadline_) abandon();
}

std::optional<double> SelectionRequestor::nextDeadline() const {
    if (!busy()) return std::nullopt;
    return silenceDeadline_;
}

// The owner may still answer or write chunks later; with the window gone,
// nothing of it reaches the next conversion.
void SelectionRequestor::abandon() {
    xcb_destroy_window(xcb_, window_);
    window_ = newWindow();
    finish(std::nullopt);
}

void SelectionRequestor::finish(std::optional<std::string> text) {
    state_ = State::Idle;
    if (text)
        text = type_ == XCB_ATOM_STRING ? linux_common::utf8FromLatin1(*text)
                                  : linux_common::wellFormedUtf8(std::move(*text));
    Done done = std::move(done_);
    done_ = nullptr;
    received_.clear();
    if (done) done(std::move(text));
}

}  // namespace kestrim::x11
