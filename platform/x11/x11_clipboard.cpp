#include "platform/x11/x11_clipboard.h"

#include <X11/Xatom.h>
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
    Display* d = connection_.display();
    if (!d) return;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    atoms_.emplace(d);
    owner_ = std::make_unique<SelectionOwner>(d, *atoms_, *clock_);
    requestor_ = std::make_unique<SelectionRequestor>(d, *atoms_, *clock_);
    XFlush(d);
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
    Display* d = connection_.display();
    for (;;) {
        std::optional<Call> call;
        {
            std::lock_guard guard(lock_);
            if (stopping_) break;
            call.swap(pending_);
        }
        if (call) begin(*call);
        while (!connection_.lost() && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            dispatch(event);
        }
        if (!connection_.lost()) checkDeadlines();
        if (connection_.lost()) break;
        // Replies read while working may have brought events along.
        if (XEventsQueued(d, QueuedAfterFlush) > 0) continue;
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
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
        } else if (XGetSelectionOwner(connection_.display(), atoms_->clipboard) == None) {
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
    Display* d = connection_.display();
    if (!owner_->stillOwns() || !owner_->text() || XGetSelectionOwner(d, atoms_->clipboardManager) == None) {
        answer(Answer{});
        return;
    }
    const Atom kept[] = {atoms_->utf8String, XA_STRING};
    XChangeProperty(d, owner_->window(), atoms_->transfer, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept), 2);
    XConvertSelection(d, atoms_->clipboardManager, atoms_->saveTargets, atoms_->transfer, owner_->window(),
                      CurrentTime);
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

void X11Clipboard::dispatch(XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        owner_->onSelectionRequest(event.xselectionrequest);
        if (handingOver()) progressHandOver();
        return;
    case SelectionClear:
        owner_->onSelectionClear(event.xselectionclear);
        return;
    case SelectionNotify:
        if (event.xselection.requestor == requestor_->window()) {
            requestor_->onSelectionNotify(event.xselection);
        } else if (handingOver() && event.xselection.selection == atoms_->clipboardManager) {
            endHandOver();
        }
        return;
    case PropertyNotify:
        if (event.xproperty.window == requestor_->window()) {
            requestor_->onPropertyNotify(event.xproperty);
        } else {
            owner_->onPropertyNotify(event.xproperty);
            // A manager taking a long text by INCR is still at work.
            if (handingOver()) progressHandOver();
        }
        return;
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
