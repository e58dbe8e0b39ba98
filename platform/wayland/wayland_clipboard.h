#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "platform/pasteboard.h"
#include "platform/linux/outgoing_transfers.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace kestrim::wayland {

// The pasteboard as the seat's selection, through data control. Writing
// offers the text as a selection of the agent's own, served to other
// applications from a connection and thread of the clipboard's own for as
// long as the agent lives (Wayland has no clipboard manager to hand it to).
// Reading answers from memory while the selection is the agent's, and
// otherwise receives the selection's text, waiting about a second at most
// for a silent owner and a few seconds in all.
//
// Threads: the Pasteboard calls come from the main thread and are carried
// out by the event thread, which alone makes calls on the clipboard's
// connection once it runs (so the connection's lock is never needed); the
// caller waits for the answer.
//
// Lock: `lock_` guards the hand-over between the two threads (the pending
// call, its answer, whether the event thread still runs). It is the
// innermost lock of the agent: no other lock is taken while it is held.
//
// Without a compositor offering data control every write fails and every
// read finds no text. A compositor that goes away ends the event thread,
// with the same result from then on.
class WaylandClipboard final : public Pasteboard {
public:
    explicit WaylandClipboard(std::unique_ptr<Clock> clock = std::make_unique<SystemClock>());
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    bool clear() override;
    bool writeText(std::string_view utf8) override;
    std::optional<std::string> readText(size_t maxBytes) override;
    void handOver() override {}

    // Called by the listeners, on the event thread.
    void offered(zwlr_data_control_offer_v1* offer);
    void offerHasType(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void selectionChanged(zwlr_data_control_offer_v1* offer);
    void deviceFinished();
    void sendRequested(zwlr_data_control_source_v1* source, const char* mimeType, int fd);
    void sourceCancelled(zwlr_data_control_source_v1* source);

private:
    struct Call {
        enum class Kind { Own, Read } kind = Kind::Own;
        std::shared_ptr<const std::string> text;  // Own: null clears the selection
        size_t maxBytes = 0;                      // Read
    };
    struct Answer {
        bool written = false;
        std::optional<std::string> text;
    };
    struct Offer {
        zwlr_data_control_offer_v1* proxy;
        std::vector<std::string> mimeTypes;
    };
    struct Receiving {
        int fd;
        std::string mimeType;
        std::string bytes;
        size_t maxBytes;
        double silenceDeadline, finalDeadline;
    };

    Answer call(Call call);
    void answer(Answer answer);

    // The event thread.
    void run();
    void begin(const Call& call);
    void own(std::shared_ptr<const std::string> text);
    void startReading(size_t maxBytes);
    void progressReading(short events);
    void finishReading(bool complete);
    void dropOffer(zwlr_data_control_offer_v1* offer);
    int pollTimeoutMs() const;

    std::unique_ptr<Clock> clock_;
    Connection connection_;
    zwlr_data_control_device_v1* device_ = nullptr;

    // Event thread only.
    zwlr_data_control_source_v1* source_ = nullptr;  // the agent's selection, while it is the selection
    std::shared_ptr<const std::string> ownText_;
    std::vector<Offer> offers_;                        // announced, not yet destroyed
    zwlr_data_control_offer_v1* selection_ = nullptr;  // another application's selection, if any
    std::optional<Receiving> receiving_;
    linux_common::OutgoingTransfers outgoing_;
    int wakeFd_ = -1;

    std::mutex lock_;
    std::condition_variable answered_;
    std::optional<Call> pending_;
    std::optional<Answer> answer_;
    bool running_ = false;
    bool stopping_ = false;

    std::thread thread_;
};

}  // namespace kestrim::wayland
