#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

using client::CommandLine;

ViewerHub::ViewerHub(client::AgentClient& agent, StreamSettings settings, bool viewOnly, size_t maxViewers)
    : agent_(agent), settings_(settings), viewOnly_(viewOnly), maxViewers_(maxViewers) {}

void ViewerHub::join(Tab& tab) {
    tabs_.insert(&tab);
    if (tabs_.size() == 1) {
        agent_.send(CommandLine::stream(settings_.fps, settings_.qualityPercent, settings_.scale));
        return;
    }
    if (newestFrame_) tab.sendFrame(newestFrame_);
    agent_.send(CommandLine::keyframe());
}

void ViewerHub::leave(Tab& tab) {
    if (tabs_.erase(&tab) == 0) return;
    if (!viewOnly_) agent_.send(CommandLine::releaseAll());
    if (tabs_.empty()) {
        agent_.send(CommandLine::stream(0, settings_.qualityPercent, settings_.scale));
        newestFrame_.reset();
    }
}

void ViewerHub::fromAgent(client::FramedPacket packet) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(packet.bytes));
    if (const auto* frame = std::get_if<client::VideoFrame>(&packet.packet)) {
        newestFrame_ = shareFrame(std::move(bytes), *frame);
        for (Tab* tab : tabs_) tab->sendFrame(newestFrame_);
    } else if (std::holds_alternative<client::CursorReport>(packet.packet)) {
        for (Tab* tab : tabs_) tab->sendCursor(bytes);
    } else {
        for (Tab* tab : tabs_) tab->sendText(bytes);
    }
}

void ViewerHub::fromPage(const PageMessage& message) {
    if (message.kind == PageMessage::Kind::Input && viewOnly_) return;
    if (message.command) agent_.send(*message.command);
}

}  // namespace kestrim::tool::view
