#pragma once

#include <set>

#include "client/agent_client.h"
#include "tool/view/frame_flow.h"
#include "tool/view/page_messages.h"

namespace kestrim::tool::view {

// One open page, as the hub sees it.
class Tab {
public:
    virtual ~Tab() = default;
    // A frame, subject to the tab's flow control.
    virtual void sendFrame(SharedFrame frame) = 0;
    // A cursor report: only the newest one waits when the tab is behind.
    virtual void sendCursor(SharedBytes packet) = 0;
    // A text line (clipboard replies): always delivered, in order.
    virtual void sendText(SharedBytes packet) = 0;
};

struct StreamSettings {
    int fps = 30;
    double qualityPercent = 70;
    double scale = 1.0;
};

// The one agent and its one stream, shared by every open tab. The stream
// runs while at least one tab is open; a tab that joins gets the newest frame
// at once and a fresh one asked for. Everything the agent sends goes to every
// tab, frames (taken apart here once for all of them) through that tab's
// flow control.
//
// Threads: the server's I/O thread only. Sending to the agent may throw
// client::AgentError when it has gone.
class ViewerHub {
public:
    ViewerHub(client::AgentClient& agent, StreamSettings settings, bool viewOnly, size_t maxViewers);

    bool hasRoom() const { return tabs_.size() < maxViewers_; }
    void join(Tab& tab);
    // A tab that could send input leaves nothing held behind it.
    void leave(Tab& tab);
    void fromAgent(client::FramedPacket packet);
    // A page's message other than a frame acknowledgement.
    void fromPage(const PageMessage& message);

    size_t viewers() const { return tabs_.size(); }

private:
    client::AgentClient& agent_;
    StreamSettings settings_;
    bool viewOnly_;
    size_t maxViewers_;
    std::set<Tab*> tabs_;
    SharedFrame newestFrame_;
};

}  // namespace kestrim::tool::view
