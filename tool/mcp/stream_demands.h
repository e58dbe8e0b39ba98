#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "client/command_line.h"

namespace kestrim::tool::mcp {

// What one user of the stream asks of it.
struct StreamDemand {
    int fps = 0;
    double qualityPercent = 0;
    double scale = 0.4;
    bool operator==(const StreamDemand&) const = default;
};

// The agent's one stream, shared by everyone who needs frames: the warm
// stream of the server's life, a wait that wants changes seen at once, a
// zoom that wants full resolution, the pages of a person watching. The
// stream runs at the most any of them asks: the highest rate, quality and
// scale.
//
// Threads: any. The lock is held while the STREAM line is queued, so that
// the lines go out in the order the demands changed; queueing never waits
// on the agent.
class StreamDemands {
public:
    using Send = std::function<void(const client::CommandLine&)>;
    explicit StreamDemands(Send send) : send_(std::move(send)) {}

    // A demand for as long as it lives.
    class Hold {
    public:
        Hold(StreamDemands& demands, StreamDemand demand);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        StreamDemands& demands_;
        int key_;
    };

private:
    void apply();  // with the lock held

    Send send_;
    std::mutex lock_;
    std::map<int, StreamDemand> demands_;
    int nextKey_ = 0;
    StreamDemand applied_;
};

}  // namespace kestrim::tool::mcp
