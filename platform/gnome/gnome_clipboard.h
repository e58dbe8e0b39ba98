#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "platform/gnome/mutter_session.h"
#include "platform/linux/outgoing_transfers.h"
#include "platform/linux/wake_signal.h"
#include "platform/pasteboard.h"

namespace kestrim::gnome {

// The pasteboard as the remote-desktop session's selection. Writing offers
// the text as the session's own; mutter's clipboard manager takes a copy at
// once, which outlives the agent as on an X11 desktop with a clipboard
// manager. An empty text is offered as empty: offering no types would leave
// the manager's copy of the last text in place. Each paste is written from
// a thread of the clipboard's own, never blocking the bus thread.
//
// Reading answers from memory while the selection is the agent's, and
// otherwise receives the owner's text, waiting about a second at most for
// a silent owner and a few seconds in all. Whose the selection is, it asks
// mutter anew, so that a text copied just before is the one read.
//
// Threads: the Pasteboard calls on the main thread; the listener on the
// bus thread; the writer thread for the pastes. `lock_` is a leaf lock.
class GnomeClipboard final : public Pasteboard, public SelectionListener {
public:
    GnomeClipboard(MutterSession& session, Clock& clock);
    ~GnomeClipboard() override;
    GnomeClipboard(const GnomeClipboard&) = delete;
    GnomeClipboard& operator=(const GnomeClipboard&) = delete;

    bool clear() override;
    bool writeText(std::string_view utf8) override;
    std::optional<std::string> readText(size_t maxBytes) override;
    // Waits, two seconds at most, until mutter's clipboard manager has taken
    // the agent's text.
    void handOver() override;

    void ownerChanged(bool ours, const std::vector<std::string>& mimeTypes) override;
    void transferRequested(const std::string& mimeType, uint32_t serial) override;

private:
    struct Paste {
        int fd;
        std::shared_ptr<const std::string> bytes;
        uint32_t serial;
        uint64_t offer;
    };

    bool own(std::string_view text);
    void runWriter();
    void finished(const Paste& paste, bool written);

    MutterSession& session_;
    Clock& clock_;

    std::mutex lock_;
    std::condition_variable served_;
    std::shared_ptr<const std::string> ownText_;  // the agent's last text, kept for late pastes
    bool ours_ = false;                           // the selection is the agent's
    std::vector<std::string> ownerTypes_;         // what the selection's owner offers
    uint64_t offers_ = 0;                         // the agent's offers so far
    uint64_t servedOffer_ = 0;                    // the last of them whose text was written whole
    std::deque<Paste> pastes_;                    // for the writer thread to start
    bool ending_ = false;

    linux_common::WakeSignal wake_;
    linux_common::OutgoingTransfers outgoing_;  // writer thread only
    std::thread writer_;
};

}  // namespace kestrim::gnome
