#include "platform/x11/keymap_restorer.h"

namespace kestrim::x11 {

KeymapRestorer::KeymapRestorer(Connection& connection, KeyboardMap& map, Clock& clock,
                               std::function<void()> readEvents)
    : connection_(connection),
      lock_(connection.lock()),
      map_(map),
      clock_(clock),
      readEvents_(std::move(readEvents)),
      thread_([this] { run(); }) {}

KeymapRestorer::~KeymapRestorer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void KeymapRestorer::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        // A lost connection blocks every thread but the one that met the loss.
        wake_.wait(lock, [&] { return stopping_ || (!connection_.lost() && map_.hasBindings()); });
        if (stopping_) return;
        readEvents_();
        const double quietFor = clock_.now() - map_.lastUse();
        const bool stillBound = quietFor >= kIdleDelay && map_.restoreIdle();
        // Not quiet yet, or a binding still held or within its grace: look again later.
        const double delay = quietFor < kIdleDelay ? kIdleDelay - quietFor : (stillBound ? KeyboardMap::kRebindGrace : 0);
        if (delay <= 0) continue;
        lock.unlock();
        clock_.sleepFor(delay);
        lock.lock();
    }
}

}  // namespace kestrim::x11
