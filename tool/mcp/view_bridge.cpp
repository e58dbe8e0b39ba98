#include "tool/mcp/view_bridge.h"

#include <boost/asio/post.hpp>

namespace kestrim::tool::mcp {
namespace {

// Tabs open at once, as kestrim view allows by default.
constexpr size_t kMaxViewers = 4;

}  // namespace

ViewBridge::AgentView::AgentView(std::shared_ptr<LiveAgent> live, view::PageRoutes& routes, StreamDemand viewing,
                                 boost::asio::io_context& io)
    : agent(std::move(live)),
      hub(agent->client(), {viewing.fps, viewing.qualityPercent, viewing.scale}, false, kMaxViewers,
          [this, viewing](bool on) {
              if (!on) return watching.reset();
              watching.emplace(agent->stream(), viewing);
          }),
      site(routes, hub),
      courier(io, hub) {}

void ViewBridge::attach(std::shared_ptr<LiveAgent> agent) {
    boost::asio::post(*io_, [this, agent = std::move(agent)]() mutable {
        if (current_) current_->hub.endAll();
        AgentView& view = views_.emplace_back(std::move(agent), routes_, viewing_, *io_);
        view.hub.whenAgentLost([&view](const std::string&) { view.hub.endAll(); });
        view.agent->listen({[&view](const client::FramedPacket& packet) { view.courier.put(packet); },
                            [&view](const std::string& why) { view.courier.lost(why); }});
        current_ = &view;
    });
}

void ViewBridge::endAll() {
    if (current_) current_->hub.endAll();
}

}  // namespace kestrim::tool::mcp
