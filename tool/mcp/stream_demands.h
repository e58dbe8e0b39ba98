#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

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
// A demand may also linger a while after its holder is done: the stream
// changes its settings in the quiet that follows rather than under the call
// that comes next (a screenshot right after a wait), since a stream whose
// settings changed takes its next picture afresh.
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

    using TimePoint = std::chrono::steady_clock::time_point;
    // `demand` stays until `until` (the latest of the lingering ones counts).
    void linger(StreamDemand demand, TimePoint until);
    // Drops a lingering demand whose time is up; called now and then.
    void expire(TimePoint now);

private:
    void apply();  // with the lock held

    Send send_;
    std::mutex lock_;
    std::map<int, StreamDemand> demands_;
    int nextKey_ = 0;
    std::optional<std::pair<StreamDemand, TimePoint>> lingering_;
    StreamDemand applied_;
};

}  // namespace kestrim::tool::mcp
