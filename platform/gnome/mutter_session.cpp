#include "platform/gnome/mutter_session.h"

#include <linux/input-event-codes.h>

#include <chrono>

namespace kestrim::gnome {

MutterSession::MutterSession(BusThread& bus, Clock& clock) : bus_(bus), clock_(clock) {}

MutterSession::~MutterSession() {
    bus_.call([this](sdbus::IConnection&) { session_.reset(); });
}

std::optional<MutterSession::Running> MutterSession::running() {
    std::lock_guard guard(lock_);
    if (running_ && *closed_) running_.reset();
    return running_;
}

std::optional<MutterSession::Running> MutterSession::open() {
    if (auto session = running()) return session;
    auto opened = bus_.call([this](sdbus::IConnection& connection) -> std::optional<Running> {
        if (session_ && !*session_->closed()) return std::nullopt;  // opened meanwhile by another caller
        session_.reset();
        try {
            session_ = std::make_unique<RemoteDesktopSession>(connection, *this);
        } catch (const sdbus::Error&) {
            session_.reset();  // whatever mutter made goes with the connection
            return std::nullopt;
        }
        Running running{session_->monitor(), session_->node(), clock_.now(), false};
        try {
            running.inputMethod = nameHasOwner(connection, "org.gnome.Shell");
        } catch (const sdbus::Error&) {
        }
        std::lock_guard guard(lock_);
        running_ = running;
        closed_ = session_->closed();
        return running;
    });
    if (!opened || !*opened) return running();
    auto pressed = submit([](RemoteDesktopSession& s) { s.keycode(KEY_LEFTSHIFT, true); });
    succeeded(pressed, BusThread::kCallTimeout.count() * 2.0);
    clock_.sleepFor(kSeatWakeGapSeconds);
    submit([](RemoteDesktopSession& s) {
        s.keycode(KEY_LEFTSHIFT, false);
        s.moveBy(0, 0);
    });
    return *opened;
}

std::future<bool> MutterSession::submit(std::function<void(RemoteDesktopSession&)> work) {
    auto done = bus_.submit([this, work = std::move(work)](sdbus::IConnection&) {
        if (!session_ || *session_->closed()) return false;
        try {
            work(*session_);
            return true;
        } catch (const sdbus::Error& error) {
            if (meansMutterIsGone(error)) *session_->closed() = true;
            return false;
        }
    });
    return done;
}

uint32_t displayIdOf(const std::string& connector) {
    // FNV-1a; never 0, which names no display.
    uint32_t hash = 2166136261u;
    for (unsigned char c : connector) hash = (hash ^ c) * 16777619u;
    return hash == 0 ? 1 : hash;
}

bool succeeded(std::future<bool>& done, double seconds) {
    if (!done.valid() || done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) return false;
    try {
        return done.get();
    } catch (...) {  // no bus, or the thread dropped the work
        return false;
    }
}

void MutterSession::ownerChanged(bool ours, const std::vector<std::string>& mimeTypes) {
    if (listener_) listener_->ownerChanged(ours, mimeTypes);
}

void MutterSession::transferRequested(const std::string& mimeType, uint32_t serial) {
    if (listener_) listener_->transferRequested(mimeType, serial);
}

}  // namespace kestrim::gnome
