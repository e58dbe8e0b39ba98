#pragma once

#include <boost/asio/io_context.hpp>

#include <mutex>
#include <string>

#include "client/packet_decoder.h"
#include "tool/view/packet_mailbox.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

// Carries the agent's packets from the thread that reads them to the hub on
// the I/O thread: the mailbox between keeps only the newest of each kind,
// with at most one delivery posted to the I/O thread at a time.
//
// Threads: `put` and `lost` from the reading thread; deliveries on the I/O
// thread. Locks: `lock_` is a leaf, held only around the mailbox, never while
// posting or calling the hub. Lifetime: the I/O context must not run
// deliveries after it (the owner stops the context first).
class PacketCourier {
public:
    PacketCourier(boost::asio::io_context& io, ViewerHub& hub) : io_(io), hub_(hub) {}
    PacketCourier(const PacketCourier&) = delete;
    PacketCourier& operator=(const PacketCourier&) = delete;

    void put(client::FramedPacket packet);
    // The agent has ended or its output is corrupt: the hub is told.
    void lost(std::string why);

private:
    void deliver();

    boost::asio::io_context& io_;
    ViewerHub& hub_;
    std::mutex lock_;
    PacketMailbox mailbox_;
};

}  // namespace kestrim::tool::view
