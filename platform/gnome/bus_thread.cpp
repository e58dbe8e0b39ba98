#include "platform/gnome/bus_thread.h"

#include <poll.h>

namespace kestrim::gnome {

BusThread::BusThread() {
    try {
        connection_ = sdbus::createSessionBusConnection();
        connection_->setMethodCallTimeout(kCallTimeout);
    } catch (const sdbus::Error&) {
        connection_.reset();
        lost_ = true;
    }
    thread_ = std::thread([this] { run(); });
}

BusThread::~BusThread() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify();
    thread_.join();
}

void BusThread::enqueue(Item item) {
    {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(item));
    }
    wake_.notify();
}

void BusThread::dispatch() {
    if (lost_) return;
    try {
        while (connection_->processPendingRequest()) {
        }
    } catch (const sdbus::Error&) {
        lost_ = true;
    }
}

// Items and signals in turn: each item may read messages off the socket
// while it waits for its reply, so everything waiting is dispatched after
// each, before the thread sleeps again.
void BusThread::run() {
    for (;;) {
        dispatch();
        std::deque<Item> items;
        {
            std::lock_guard guard(lock_);
            if (ending_) return;
            items.swap(items_);
        }
        if (!items.empty()) {
            for (Item& item : items) {
                item(connection_.get());
                dispatch();
            }
            continue;
        }
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (!lost_) {
            try {
                const auto data = connection_->getEventLoopPollData();
                fds[1] = pollfd{data.fd, data.events, 0};
                timeout = data.getPollTimeout();
            } catch (const sdbus::Error&) {
                lost_ = true;
            }
        }
        poll(fds, lost_ ? 1 : 2, timeout);
        if (fds[0].revents) wake_.clear();
    }
}

bool nameHasOwner(sdbus::IConnection& connection, const std::string& name) {
    bool owned = false;
    sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus")
        ->callMethod("NameHasOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(name)
        .storeResultsTo(owned);
    return owned;
}

}  // namespace kestrim::gnome
