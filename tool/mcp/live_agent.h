#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "client/agent_client.h"
#include "tool/mcp/screen_space.h"
#include "tool/mcp/screen_watch.h"
#include "tool/mcp/stream_demands.h"

namespace kestrim::tool::mcp {

// One running agent and what the server keeps of it: a thread that reads
// everything the agent sends into its ScreenWatch, the demands on its one
// stream, and that stream kept warm for the agent's life (when the screen
// can be captured), so that a screenshot is one numbered keyframe away.
//
// An agent is lost when its output ends or is corrupt, or when its stream,
// once running, cannot be started again (the display went away): every
// wait on it then fails, and the server starts another.
//
// Threads: commands from any thread, through the client; the reading
// thread is its own. Lifetime: the destructor stops the reading thread and
// ends the agent (which releases what it holds).
class LiveAgent {
public:
    // The warm stream is at the screenshots' scale for `limits`.
    LiveAgent(std::unique_ptr<client::AgentClient> client, const ImageLimits& limits);
    ~LiveAgent();
    LiveAgent(const LiveAgent&) = delete;
    LiveAgent& operator=(const LiveAgent&) = delete;

    const client::Announcement& announcement() const { return client_->announcement(); }
    Size display() const { return {announcement().displayWidth, announcement().displayHeight}; }
    client::AgentClient& client() { return *client_; }
    // The model's commands, in an origin of their own: a person's input
    // through the view goes beside them, and each side releases only what
    // it pressed.
    client::InputOrigin& model() { return model_; }
    ScreenWatch& screen() { return screen_; }
    StreamDemands& stream() { return stream_; }
    // The agent is stuck or can no longer do its work: every wait on it
    // fails with `why`, and the next call starts another.
    void abandon(const std::string& why);

    // Someone else who reads what the agent sends (a person's view): every
    // packet as it came, and the agent's loss, on the reading thread (or the
    // caller's of abandon). Calls must return at once.
    struct Listener {
        std::function<void(const client::FramedPacket&)> packet;
        std::function<void(const std::string&)> lost;
    };
    void listen(Listener listener);

private:
    void readPackets();
    void onPacket(client::FramedPacket packet);
    Listener listener() const;

    std::unique_ptr<client::AgentClient> client_;
    client::InputOrigin model_;
    ScreenWatch screen_;
    StreamDemands stream_;
    std::optional<StreamDemands::Hold> warm_;
    mutable std::mutex listenerLock_;  // a leaf, held to copy the listener
    Listener listener_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace kestrim::tool::mcp
