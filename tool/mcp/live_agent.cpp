#include "tool/mcp/live_agent.h"

#include "tool/mcp/stream_plan.h"

namespace kestrim::tool::mcp {
namespace {

// How often the reading thread looks whether it should stop.
constexpr auto kReadSlice = std::chrono::milliseconds(200);
// Room for the longest text a message can carry, typed.
constexpr size_t kModelQueueBytes = 20u << 20;

}  // namespace

LiveAgent::LiveAgent(std::unique_ptr<client::AgentClient> client, const ImageLimits& limits)
    : client_(std::move(client)),
      model_(client_->openOrigin(kModelQueueBytes)),
      stream_([this](const client::CommandLine& line) {
          if (client_->input().submit(line) != client::SendStatus::Queued)
              throw client::AgentError("the agent no longer takes commands");
      }) {
    reader_ = std::thread([this] { readPackets(); });
    if (announcement().screenRecording) warm_.emplace(stream_, warmStream(display(), limits));
}

LiveAgent::~LiveAgent() {
    stopping_ = true;
    reader_.join();
    warm_.reset();
    model_.close();
    client_.reset();
}

void LiveAgent::listen(Listener listener) {
    std::lock_guard guard(listenerLock_);
    listener_ = std::move(listener);
}

LiveAgent::Listener LiveAgent::listener() const {
    std::lock_guard guard(listenerLock_);
    return listener_;
}

void LiveAgent::abandon(const std::string& why) {
    if (screen_.lost()) return;
    screen_.onLost(why);
    if (const auto lost = listener().lost) lost(why);
}

void LiveAgent::readPackets() {
    try {
        while (!stopping_) {
            stream_.expire(Clock::now());
            if (auto packet = client_->nextFramedPacket(kReadSlice)) {
                onPacket(std::move(*packet));
            } else if (client_->outputEnded()) {
                return abandon("the agent ended; the next call starts a new one");
            }
        }
    } catch (const client::MalformedStream& e) {
        abandon(std::string("the agent's output was corrupt (") + e.what() + "); the next call starts a new one");
    }
}

void LiveAgent::onPacket(client::FramedPacket packet) {
    if (const auto forward = listener().packet) forward(packet);
    if (auto* frame = std::get_if<client::VideoFrame>(&packet.packet)) {
        screen_.onFrame(std::move(*frame), Clock::now());
    } else if (auto* text = std::get_if<client::TextLine>(&packet.packet)) {
        // The stream of an agent that could capture stopped and cannot start again.
        if (text->text == "PERM|SCREEN=0" && announcement().screenRecording) {
            abandon("the screen can no longer be captured: the display has gone away (or the permission to record "
                    "it was withdrawn); the next call starts a new agent");
        }
        screen_.onText(std::move(text->text));
    }
}

}  // namespace kestrim::tool::mcp
