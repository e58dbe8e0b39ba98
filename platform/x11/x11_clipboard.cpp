#include "platform/x11/x11_clipboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kestrim::x11 {
namespace {

// A clipboard manager that stops asking for the text this long is done
// with it, or gone; the whole hand-over takes at most the second figure.
constexpr double kHandOverSilenceSeconds = 1.0;
constexpr double kHandOverSeconds = 5.0;

}  // namespace

X11Clipboard::X11Clipboard(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
    if (!connection_.xcb()) return;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    atoms_.emplace(connection_);
    owner_ = std::make_unique<SelectionOwner>(connection_, *atoms_, *clock_);
    requestor_ = std::make_unique<SelectionRequestor>(connection_, *atoms_, *clock_);
    xcb_flush(connection_.xcb());
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

X11Clipboard::~X11Clipboard() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        answered_.notify_all();
        wakeEventThread();
        thread_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool X11Clipboard::clear() { return call({Call::Kind::Own, nullptr, 0}).written; }

bool X11Clipboard::writeText(std::string_view utf8) {
    return call({Call::Kind::Own, std::make_shared<const std::string>(utf8), 0}).written;
}

std::optional<std::string> X11Clipboard::readText(size_t maxBytes) {
    return call({Call::Kind::Read, nullptr, maxBytes}).text;
}

void X11Clipboard::handOver() { call({Call::Kind::HandOver, nullptr, 0}); }

X11Clipboard::Answer X11Clipboard::call(Call call) {
    std::unique_lock guard(lock_);
    if (!running_) return Answer{};
    pending_ = std::move(call);
    answer_.reset();
    wakeEventThread();
    // The event thread answers every call within its bounded waits, or
    // stops running.
    answered_.wait(guard, [this] { return answer_.has_value() || !running_; });
    return answer_.value_or(Answer{});
}

void X11Clipboard::wakeEventThread() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void X11Clipboard::answer(Answer answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
    answered_.notify_all();
}

void X11Clipboard::run() {
    xcb_connection_t* const c = connection_.xcb();
    for (;;) {
        std::optional<Call> call;
        {
            std::lock_guard guard(lock_);
            if (stopping_) break;
            call.swap(pending_);
        }
        if (call) begin(*call);
        // What replies brought in first, then what waits on the socket.
        while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) dispatch(*event);
        if (connection_.lost()) break;
        checkDeadlines();
        xcb_flush(c);
        // Replies read while working may have brought events along.
        if (Owned<xcb_generic_event_t> event{xcb_poll_for_queued_event(c)}) {
            dispatch(*event);
            continue;
        }
        pollfd fds[2] = {{connection_.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        poll(fds, 2, pollTimeoutMs());
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
    }
    std::unique_lock guard(lock_);
    running_ = false;
    answered_.notify_all();
    // A lost connection ends the clipboard, not the thread: it waits to be
    // joined by its owner, as every thread of the agent is.
    answered_.wait(guard, [this] { return stopping_; });
}

void X11Clipboard::begin(const Call& call) {
    switch (call.kind) {
    case Call::Kind::Own:
        answer(Answer{owner_->acquire(call.text), std::nullopt});
        return;
    case Call::Kind::Read:
        if (owner_->stillOwns()) {
            const auto& text = owner_->text();
            answer(Answer{false, text ? std::optional<std::string>(*text) : std::nullopt});
        } else if (!selectionHasOwner(atoms_->clipboard)) {
            answer(Answer{});
        } else {
            requestor_->start(call.maxBytes, [this](std::optional<std::string> text) {
                answer(Answer{false, std::move(text)});
            });
        }
        return;
    case Call::Kind::HandOver:
        beginHandOver();
        return;
    }
}

// The manager asks this agent for the text (TARGETS, then the targets it
// keeps, often through MULTIPLE) and answers when it has stored it.
void X11Clipboard::beginHandOver() {
    xcb_connection_t* const c = connection_.xcb();
    if (!owner_->stillOwns() || !owner_->text() || !selectionHasOwner(atoms_->clipboardManager)) {
        answer(Answer{});
        return;
    }
    const xcb_atom_t kept[] = {atoms_->utf8String, XCB_ATOM_STRING};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner_->window(), atoms_->transfer, XCB_ATOM_ATOM, 32, 2, kept);
    xcb_convert_selection(c, owner_->window(), atoms_->clipboardManager, atoms_->saveTargets, atoms_->transfer,
                          XCB_CURRENT_TIME);
    handOverFinalDeadline_ = clock_->now() + kHandOverSeconds;
    progressHandOver();
}

void X11Clipboard::progressHandOver() {
    handOverDeadline_ = std::min(clock_->now() + kHandOverSilenceSeconds, handOverFinalDeadline_);
}

void X11Clipboard::endHandOver() {
    handOverDeadline_.reset();
    answer(Answer{});
}

bool X11Clipboard::selectionHasOwner(xcb_atom_t selection) {
    xcb_connection_t* const c = connection_.xcb();
    const Owned<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)};
    return owner && owner->owner != XCB_NONE;
}

// Errors of requests nobody waits for come as events too, and say nothing here.
void X11Clipboard::dispatch(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        owner_->onSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        if (handingOver()) progressHandOver();
        return;
    case XCB_SELECTION_CLEAR:
        owner_->onSelectionClear(reinterpret_cast<const xcb_selection_clear_event_t&>(event));
        return;
    case XCB_SELECTION_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.requestor == requestor_->window()) {
            requestor_->onSelectionNotify(notify);
        } else if (handingOver() && notify.selection == atoms_->clipboardManager) {
            endHandOver();
        }
        return;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (property.window == requestor_->window()) {
            requestor_->onPropertyNotify(property);
        } else {
            owner_->onPropertyNotify(property);
            // A manager taking a long text by INCR is still at work.
            if (handingOver()) progressHandOver();
        }
        return;
    }
    default:
        return;
    }
}

void X11Clipboard::checkDeadlines() {
    requestor_->checkDeadline();
    owner_->expireStaleTransfers();
    if (handingOver() && clock_->now() >= *handOverDeadline_) endHandOver();
}

// The waits are measured on the clock; poll only sleeps until the nearest.
int X11Clipboard::pollTimeoutMs() const {
    std::optional<double> next = requestor_->nextDeadline();
    for (const auto& other : {owner_->nextDeadline(), handOverDeadline_})
        if (other && (!next || *other < *next)) next = other;
    if (!next) return -1;
    const double ms = std::ceil((*next - clock_->now()) * 1000.0);
    return static_cast<int>(std::clamp(ms, 1.0, 1000.0));
}

}  // namespace kestrim::x11
