#include "platform/x11/selection_requestor.h"

#include <X11/Xatom.h>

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

SelectionRequestor::SelectionRequestor(Display* display, const SelectionAtoms& atoms, Clock& clock)
    : display_(display), atoms_(atoms), clock_(clock), window_(newWindow()) {}

SelectionRequestor::~SelectionRequestor() { XDestroyWindow(display_, window_); }

Window SelectionRequestor::newWindow() {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, w, PropertyChangeMask);
    return w;
}

void SelectionRequestor::start(size_t maxBytes, Done done) {
    done_ = std::move(done);
    keepBytes_ = maxBytes + kStraddleBytes;
    received_.clear();
    type_ = None;
    finalDeadline_ = clock_.now() + kConversionSeconds;
    request(atoms_.utf8String);
}

void SelectionRequestor::request(Atom target) {
    target_ = target;
    state_ = State::AwaitingNotify;
    XDeleteProperty(display_, window_, atoms_.transfer);
    XConvertSelection(display_, atoms_.clipboard, target, atoms_.transfer, window_, CurrentTime);
    progress();
}

void SelectionRequestor::progress() {
    silenceDeadline_ = std::min(clock_.now() + kSilenceSeconds, finalDeadline_);
}

void SelectionRequestor::onSelectionNotify(const XSelectionEvent& event) {
    if (state_ != State::AwaitingNotify || event.requestor != window_ || event.selection != atoms_.clipboard ||
        event.target != target_)
        return;
    if (event.property == None) {
        // Refused: an owner of the old conventions may still have STRING.
        if (target_ == atoms_.utf8String) {
            request(XA_STRING);
        } else {
            finish(std::nullopt);
        }
        return;
    }
    Atom type = None;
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

void SelectionRequestor::onPropertyNotify(const XPropertyEvent& event) {
    if (state_ != State::Incremental || event.window != window_ || event.atom != atoms_.transfer ||
        event.state != PropertyNewValue)
        return;
    Atom type = None;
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

bool SelectionRequestor::takeProperty(Atom* type, std::string* bytes) {
    const size_t wanted = keepBytes_ - std::min(keepBytes_, received_.size());
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window_, atoms_.transfer, 0, static_cast<long>(wanted / 4 + 1),
                                          False, AnyPropertyType, type, &format, &count, &after, &data);
    XDeleteProperty(display_, window_, atoms_.transfer);
    if (status != Success || *type == None) {
        if (data) XFree(data);
        return false;
    }
    if (format == 8) bytes->assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return true;
}

void SelectionRequestor::keep(Atom type, const std::string& bytes) {
    if (type_ == None) type_ = type;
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
    XDestroyWindow(display_, window_);
    window_ = newWindow();
    finish(std::nullopt);
}

void SelectionRequestor::finish(std::optional<std::string> text) {
    state_ = State::Idle;
    if (text)
        text = type_ == XA_STRING ? linux_common::utf8FromLatin1(*text)
                                  : linux_common::wellFormedUtf8(std::move(*text));
    Done done = std::move(done_);
    done_ = nullptr;
    received_.clear();
    if (done) done(std::move(text));
}

}  // namespace kestrim::x11
