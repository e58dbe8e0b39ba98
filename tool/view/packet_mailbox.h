#pragma once

#include <optional>
#include <vector>

#include "client/packet_decoder.h"

namespace kestrim::tool::view {

// The agent's packets between the thread that reads them and the I/O
// thread that sends them on, merged: only the newest frame, the newest
// cursor report and the newest clipboard reply wait, so that however long
// the I/O thread takes, a busy screen costs no more memory. Other text
// lines (OK|CLIP_SET, PERM lines) concern no page and are dropped.
//
// Pure logic. Threads: one at a time (the pump holds a lock around it).
class PacketMailbox {
public:
    // Keeps `packet` as the newest of its kind. True when the mailbox was
    // empty: the reader must be told that something waits.
    bool put(client::FramedPacket packet);
    // Everything waiting, cursor report and clipboard reply before the frame.
    std::vector<client::FramedPacket> takeAll();

private:
    bool empty() const { return !frame_ && !cursor_ && !clipboard_; }

    std::optional<client::FramedPacket> frame_;
    std::optional<client::FramedPacket> cursor_;
    std::optional<client::FramedPacket> clipboard_;
};

}  // namespace kestrim::tool::view
