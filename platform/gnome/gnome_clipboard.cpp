#include "platform/gnome/gnome_clipboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/linux/text_types.h"

namespace kestrim::gnome {
namespace {

// A read ends without text after this long in which the owner wrote
// nothing, and after the longer wait in any case.
constexpr double kSilenceSeconds = 1.0;
constexpr double kReceiveSeconds = 5.0;
// Read past the limit, so that the caller's cut at a character boundary
// never falls short of it.
constexpr size_t kStraddleBytes = 4;
constexpr double kHandOverSeconds = 1.0;
// Rounds of mutter's main loop run after the last paste is written, before
// the agent ends (see handOver).
constexpr int kManagerRounds = 3;

int millisUntil(double deadline, double now) {
    return static_cast<int>(std::ceil(std::max(0.0, deadline - now) * 1000));
}

// The bytes the owner writes into `fd` until it closes it; nothing when it
// falls silent or takes too long. Closes `fd`.
std::optional<std::string> receive(int fd, size_t maxBytes, Clock& clock) {
    std::string bytes;
    const double start = clock.now();
    double silenceDeadline = start + kSilenceSeconds;
    bool complete = false;
    while (!complete) {
        const double now = clock.now();
        if (now >= silenceDeadline) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, millisUntil(silenceDeadline, now)) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) {
            complete = true;
        } else if (n > 0) {
            bytes.append(chunk, std::min(static_cast<size_t>(n), maxBytes + kStraddleBytes - bytes.size()));
            complete = bytes.size() >= maxBytes + kStraddleBytes;
            silenceDeadline = std::min(clock.now() + kSilenceSeconds, start + kReceiveSeconds);
        } else if (errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    close(fd);
    if (!complete) return std::nullopt;
    return bytes;
}

}  // namespace

GnomeClipboard::GnomeClipboard(MutterSession& session, Clock& clock) : session_(session), clock_(clock) {
    session_.listen(*this);
    writer_ = std::thread([this] { runWriter(); });
}

GnomeClipboard::~GnomeClipboard() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify();
    writer_.join();
    for (const Paste& paste : pastes_) close(paste.fd);
}

bool GnomeClipboard::clear() { return own(""); }

bool GnomeClipboard::writeText(std::string_view utf8) { return own(utf8); }

bool GnomeClipboard::own(std::string_view text) {
    {
        std::lock_guard guard(lock_);
        ownText_ = std::make_shared<const std::string>(text);
        ++offers_;
    }
    auto offered = session_.submit([](RemoteDesktopSession& s) {
        s.offerSelection(std::vector<std::string>(linux_common::kTextTypes.begin(), linux_common::kTextTypes.end()));
    });
    if (succeeded(offered, BusThread::kCallTimeout.count() * 2.0)) return true;
    std::lock_guard guard(lock_);
    ownText_.reset();
    return false;
}

// mutter tells of a new owner by a signal, which comes before its answer to
// any call made after the owner took the selection: what the selection is
// is decided on the bus thread after such a call, once the signals that
// came before its answer have been heard.
std::optional<std::string> GnomeClipboard::readText(size_t maxBytes) {
    struct Reading {
        std::optional<std::string> own;  // the agent's own text
        std::optional<std::string> type;
        int fd = -1;
    };
    auto reading = std::make_shared<Reading>();
    session_.submit([](RemoteDesktopSession& s) { s.ping(); });
    auto asked = session_.submit([this, reading](RemoteDesktopSession& s) {
        {
            std::lock_guard guard(lock_);
            if (ours_ && ownText_) {
                reading->own = *ownText_;
                return;
            }
            if (const auto type = linux_common::preferredTextType(ownerTypes_)) reading->type = std::string(*type);
        }
        if (reading->type) reading->fd = s.selectionRead(*reading->type).release();
    });
    if (!succeeded(asked, BusThread::kCallTimeout.count() * 3.0)) return std::nullopt;
    if (reading->own) return reading->own;
    if (reading->fd < 0) return std::nullopt;
    auto bytes = receive(reading->fd, maxBytes, clock_);
    if (!bytes || bytes->empty()) return std::nullopt;
    return linux_common::textFromType(*reading->type, std::move(*bytes));
}

// mutter's clipboard manager reads the text on mutter's main loop, and keeps
// it only if that read has ended before the agent's session does: after the
// last byte is written, the loop is let run a few rounds (without them one
// agent in about twenty left nothing behind), a second more at most.
void GnomeClipboard::handOver() {
    {
        std::unique_lock lock(lock_);
        if (!ours_ || !ownText_) return;
        if (!served_.wait_for(lock, std::chrono::duration<double>(kHandOverSeconds),
                              [this] { return servedOffer_ >= offers_; }))
            return;
    }
    const double deadline = clock_.now() + kHandOverSeconds;
    for (int round = 0; round < kManagerRounds; ++round) {
        auto pinged = session_.submit([](RemoteDesktopSession& s) { s.ping(); });
        if (!succeeded(pinged, std::max(0.0, deadline - clock_.now()))) return;
    }
}

void GnomeClipboard::ownerChanged(bool ours, const std::vector<std::string>& mimeTypes) {
    std::lock_guard guard(lock_);
    ours_ = ours;
    ownerTypes_ = mimeTypes;
}

// The descriptor comes from a call of its own, made after this handler.
void GnomeClipboard::transferRequested(const std::string& mimeType, uint32_t serial) {
    std::shared_ptr<const std::string> text;
    uint64_t offer = 0;
    {
        std::lock_guard guard(lock_);
        text = ownText_;
        offer = offers_;
    }
    if (!text) {
        session_.submit([serial](RemoteDesktopSession& s) { s.selectionWriteDone(serial, false); });
        return;
    }
    auto bytes = std::make_shared<const std::string>(linux_common::bytesForType(mimeType, *text));
    session_.submit([this, bytes, serial, offer](RemoteDesktopSession& s) {
        const int fd = s.selectionWrite(serial).release();
        {
            std::lock_guard guard(lock_);
            pastes_.push_back(Paste{fd, bytes, serial, offer});
        }
        wake_.notify();
    });
}

void GnomeClipboard::finished(const Paste& paste, bool written) {
    session_.submit([serial = paste.serial, written](RemoteDesktopSession& s) { s.selectionWriteDone(serial, written); });
    if (!written) return;
    std::lock_guard guard(lock_);
    servedOffer_ = std::max(servedOffer_, paste.offer);
    served_.notify_all();
}

// The writer thread: starts each paste handed over, and writes what the
// readers take.
void GnomeClipboard::runWriter() {
    for (;;) {
        std::deque<Paste> started;
        {
            std::lock_guard guard(lock_);
            if (ending_) return;
            started.swap(pastes_);
        }
        for (const Paste& paste : started)
            outgoing_.start(paste.fd, paste.bytes, clock_.now(), [this, paste](bool written) { finished(paste, written); });
        std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}};
        outgoing_.addPollFds(fds);
        const auto deadline = outgoing_.nextDeadline();
        poll(fds.data(), fds.size(), deadline ? millisUntil(*deadline, clock_.now()) : -1);
        if (fds[0].revents) wake_.clear();
        outgoing_.progress(fds, 1, clock_.now());
    }
}

}  // namespace kestrim::gnome
