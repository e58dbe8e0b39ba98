#include "tool/view/viewer_hub.h"

#include <utility>
#include <vector>

namespace kestrim::tool::view {

using client::CommandLine;
using client::SendStatus;

namespace {

// A tab's input waits here until the agent takes it: room for the largest
// clipboard text and a good deal of typing.
constexpr size_t kTabInputBytes = 2u << 20;

}  // namespace

ViewerHub::ViewerHub(client::AgentClient& agent, StreamSettings settings, bool viewOnly, size_t maxViewers,
                     StreamSwitch streamSwitch)
    : agent_(agent), settings_(settings), viewOnly_(viewOnly), maxViewers_(maxViewers),
      streamSwitch_(std::move(streamSwitch)) {}

std::optional<ViewerSeat> ViewerHub::reserveSeat() {
    if (*seatsTaken_ >= maxViewers_) return std::nullopt;
    return ViewerSeat(seatsTaken_);
}

client::InputOrigin ViewerHub::openOrigin() { return agent_.openOrigin(kTabInputBytes); }

void ViewerHub::command(const CommandLine& line) {
    const SendStatus status = agent_.input().submit(line);
    if (status == SendStatus::Stalled) agentLost("the agent has stopped reading its commands: it is stuck");
    if (status == SendStatus::AgentGone) agentLost("the agent no longer reads its commands");
}

void ViewerHub::switchStream(bool on) {
    if (streamSwitch_) return streamSwitch_(on);
    command(CommandLine::stream(on ? settings_.fps : 0, settings_.qualityPercent, settings_.scale));
}

void ViewerHub::join(Tab& tab) {
    tabs_.insert(&tab);
    if (tabs_.size() == 1) switchStream(true);
    // A stream of the hub's own starts with a keyframe; a shared one is running already.
    if (tabs_.size() == 1 && !streamSwitch_) return;
    if (newestFrame_) tab.sendFrame(newestFrame_);
    command(CommandLine::keyframe());
}

void ViewerHub::leave(Tab& tab) {
    if (tabs_.erase(&tab) == 0 || !tabs_.empty()) return;
    switchStream(false);
    newestFrame_.reset();
}

void ViewerHub::fromAgent(client::FramedPacket packet) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(packet.bytes));
    // A tab that falls too far behind leaves as it is sent to.
    const std::vector<Tab*> open(tabs_.begin(), tabs_.end());
    if (const auto* frame = std::get_if<client::VideoFrame>(&packet.packet)) {
        newestFrame_ = shareFrame(std::move(bytes), *frame);
        for (Tab* tab : open) tab->sendFrame(newestFrame_);
    } else if (std::holds_alternative<client::CursorReport>(packet.packet)) {
        for (Tab* tab : open) tab->sendCursor(bytes);
    } else {
        for (Tab* tab : open) tab->sendClipboard(bytes);
    }
}

void ViewerHub::agentLost(const std::string& why) {
    if (std::exchange(lost_, true) || !agentLost_) return;
    agentLost_(why);
}

void ViewerHub::endAll() {
    // A tab leaves the set as it ends.
    const std::vector<Tab*> open(tabs_.begin(), tabs_.end());
    for (Tab* tab : open) tab->end();
}

}  // namespace kestrim::tool::view
