#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>

namespace kestrim::tool::web {

// The connections that have shown no token yet: TLS handshakes, page loads
// and requests being read. At most `capacity` are open at a time; one more
// closes the oldest, so that idle connections cannot lock new ones out, and
// so the server never runs out of descriptors to them. A connection leaves
// when it ends or shows its token (a WebSocket that is let in).
//
// Threads: the server's I/O thread only.
class ConnectionSlots {
    struct Entry {
        std::function<void()> close;
        bool counted = true;  // not yet pushed out
    };
    struct Entries {
        std::list<Entry> list;  // oldest first
        size_t counted = 0;
    };

public:
    // One connection's place; it is given up when this ends.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot() { release(); }

        // What closes the connection, once its stream has a new owner.
        void setCloser(std::function<void()> close);
        void release();

    private:
        friend class ConnectionSlots;
        Slot(std::shared_ptr<Entries> entries, std::list<Entry>::iterator at) : entries_(std::move(entries)), at_(at) {}
        std::shared_ptr<Entries> entries_;
        std::list<Entry>::iterator at_;
    };

    explicit ConnectionSlots(size_t capacity) : capacity_(capacity) {}

    // A place for a new connection; `close` closes its socket, and is called
    // when the connection is pushed out.
    Slot take(std::function<void()> close);
    // Connections counted against the capacity.
    size_t open() const { return entries_->counted; }

private:
    size_t capacity_;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace kestrim::tool::web
