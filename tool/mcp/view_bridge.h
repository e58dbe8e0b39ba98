#pragma once

#include <boost/asio/io_context.hpp>

#include <list>
#include <memory>
#include <optional>

#include "tool/mcp/live_agent.h"
#include "tool/mcp/stream_demands.h"
#include "tool/view/packet_courier.h"
#include "tool/view/page_routes.h"
#include "tool/view/view_site.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::mcp {

// The browser view of the agent the server runs, for kestrim mcp --view: a
// person watches what the model does, and can take over with the mouse and
// keyboard, each tab's input in an origin of its own beside the model's.
// The view feeds on the frames the agent's reader already has and asks the
// one stream for its settings while a tab is open. A new agent (after one
// was lost) gets a view of its own; the tabs of the lost one are ended.
//
// Threads: `attach` from any thread; the rest on the server's I/O thread.
// Lifetime: declared before the I/O context, so that the tabs ending with it
// find their hubs (and the hubs their agents) still there; `start` gives
// it the context.
class ViewBridge {
public:
    ViewBridge(view::PageRoutes& routes, StreamDemand viewing) : routes_(routes), viewing_(viewing) {}

    void start(boost::asio::io_context& io) { io_ = &io; }
    // From now the view shows this agent.
    void attach(std::shared_ptr<LiveAgent> agent);
    // The view of the agent now, or none while the first one starts.
    web::Application* site() { return current_ ? &current_->site : nullptr; }
    // The server ends: every tab is told.
    void endAll();

private:
    // One agent's view. Kept to the end: a tab that ended may still touch
    // its hub, and the hub its agent, until the I/O context is gone.
    struct AgentView {
        AgentView(std::shared_ptr<LiveAgent> live, view::PageRoutes& routes, StreamDemand viewing,
                  boost::asio::io_context& io);
        std::shared_ptr<LiveAgent> agent;
        std::optional<StreamDemands::Hold> watching;  // while a tab is open
        view::ViewerHub hub;
        view::ViewSite site;
        view::PacketCourier courier;
    };

    view::PageRoutes& routes_;
    StreamDemand viewing_;
    boost::asio::io_context* io_ = nullptr;
    std::list<AgentView> views_;
    AgentView* current_ = nullptr;
};

}  // namespace kestrim::tool::mcp
