#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "client/agent_client.h"
#include "tool/view/agent_frame.h"

namespace kestrim::tool::view {

// One open page, as the hub sees it.
class Tab {
public:
    virtual ~Tab() = default;
    // A frame, subject to the tab's flow control.
    virtual void sendFrame(SharedFrame frame) = 0;
    // A cursor report, or a clipboard reply: only the newest waits.
    virtual void sendCursor(SharedBytes packet) = 0;
    virtual void sendClipboard(SharedBytes packet) = 0;
    // The server ends: the tab closes, telling its page not to come back.
    virtual void end() = 0;
};

struct StreamSettings {
    int fps = 30;
    double qualityPercent = 70;
    double scale = 1.0;
};

// A place among the --max-viewers, held from the upgrade's check to the
// tab's end, so that upgrades arriving together cannot pass the limit.
class ViewerSeat {
public:
    explicit ViewerSeat(std::shared_ptr<size_t> taken) : taken_(std::move(taken)) { ++*taken_; }
    ViewerSeat(ViewerSeat&& other) noexcept = default;
    ViewerSeat& operator=(ViewerSeat&&) = delete;
    ~ViewerSeat() {
        if (taken_) --*taken_;
    }

private:
    std::shared_ptr<size_t> taken_;
};

// The one agent and its one stream, shared by every open tab. The stream
// runs while at least one tab is open; a tab that joins gets the newest frame
// at once and a fresh one asked for. Everything the agent sends goes to every
// tab, frames (taken apart here once for all of them) through that tab's
// flow control; its clipboard replies too, so one viewer's local clipboard,
// once on the desktop, reaches the others. Each tab's input goes through an
// origin of its own.
//
// Threads: the server's I/O thread only; nothing here waits on the agent.
class ViewerHub {
public:
    // Turns the stream on (at the hub's settings) and off, for an owner that
    // shares it with others; without one, the hub sends STREAM lines itself.
    using StreamSwitch = std::function<void(bool on)>;

    ViewerHub(client::AgentClient& agent, StreamSettings settings, bool viewOnly, size_t maxViewers,
              StreamSwitch streamSwitch = {});

    // Told, once, when the agent has ended or stopped reading.
    void whenAgentLost(std::function<void(const std::string&)> agentLost) { agentLost_ = std::move(agentLost); }

    std::optional<ViewerSeat> reserveSeat();
    // The origin of a new tab's input.
    client::InputOrigin openOrigin();
    bool viewOnly() const { return viewOnly_; }

    void join(Tab& tab);
    void leave(Tab& tab);
    void fromAgent(client::FramedPacket packet);
    // The agent has ended or stopped reading: the server ends.
    void agentLost(const std::string& why);
    // The server ends: every tab is told.
    void endAll();

private:
    // The hub's own commands: the stream's settings.
    void command(const client::CommandLine& line);
    void switchStream(bool on);

    client::AgentClient& agent_;
    StreamSettings settings_;
    bool viewOnly_;
    size_t maxViewers_;
    StreamSwitch streamSwitch_;
    std::function<void(const std::string&)> agentLost_;
    std::shared_ptr<size_t> seatsTaken_ = std::make_shared<size_t>(0);
    std::set<Tab*> tabs_;
    SharedFrame newestFrame_;
    bool lost_ = false;
};

}  // namespace kestrim::tool::view
