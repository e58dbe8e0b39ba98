#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "platform/pasteboard.h"
#include "platform/x11/selection_atoms.h"
#include "platform/x11/selection_owner.h"
#include "platform/x11/selection_requestor.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// The pasteboard as the X11 CLIPBOARD selection. Writing takes ownership; the
// text is then served to other clients from a connection and thread of the
// clipboard's own for as long as the agent lives. Reading answers from memory
// while the agent is the owner and otherwise converts the selection, waiting
// about a second at most for a silent owner. At the end of input the text is
// handed to a clipboard manager (SAVE_TARGETS), when one runs.
//
// Threads: the Pasteboard calls come from the main thread and are carried
// out by the event thread, which alone makes calls on the clipboard's
// connection once it runs (so the connection's lock is never needed); the
// caller waits for the answer.
//
// Lock: `lock_` guards the hand-over between the two threads (the pending
// call, its answer, whether the event thread still runs). It is the
// innermost lock of the agent: no other lock is taken while it is held, and
// the main thread holds none of the core's locks when it calls in.
//
// Without an X display every write fails and every read finds no text. A
// lost connection ends the event thread, with the same result from then on.
class X11Clipboard final : public Pasteboard {
public:
    explicit X11Clipboard(std::unique_ptr<Clock> clock = std::make_unique<SystemClock>());
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    bool clear() override;
    bool writeText(std::string_view utf8) override;
    std::optional<std::string> readText(size_t maxBytes) override;
    void handOver() override;

private:
    struct Call {
        enum class Kind { Own, Read, HandOver } kind = Kind::Own;
        std::shared_ptr<const std::string> text;  // Own: null owns with no text
        size_t maxBytes = 0;                     // Read
    };
    struct Answer {
        bool written = false;
        std::optional<std::string> text;
    };

    Answer call(Call call);
    void wakeEventThread();
    void answer(Answer answer);

    // The event thread.
    void run();
    void begin(const Call& call);
    void dispatch(const xcb_generic_event_t& event);
    bool selectionHasOwner(xcb_atom_t selection);
    void beginHandOver();
    void checkDeadlines();
    int pollTimeoutMs() const;
    bool handingOver() const { return handOverDeadline_.has_value(); }
    void progressHandOver();
    void endHandOver();

    std::unique_ptr<Clock> clock_;
    Connection connection_;
    std::optional<SelectionAtoms> atoms_;
    std::unique_ptr<SelectionOwner> owner_;
    std::unique_ptr<SelectionRequestor> requestor_;
    std::optional<double> handOverDeadline_;
    double handOverFinalDeadline_ = 0;
    int wakeFd_ = -1;

    std::mutex lock_;
    std::condition_variable answered_;
    std::optional<Call> pending_;
    std::optional<Answer> answer_;
    bool running_ = false;
    bool stopping_ = false;

    std::thread thread_;
};

}  // namespace kestrim::x11
