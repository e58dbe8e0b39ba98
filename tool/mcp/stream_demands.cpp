#include "tool/mcp/stream_demands.h"

#include <algorithm>

namespace kestrim::tool::mcp {

StreamDemands::Hold::Hold(StreamDemands& demands, StreamDemand demand) : demands_(demands) {
    std::lock_guard guard(demands_.lock_);
    key_ = demands_.nextKey_++;
    demands_.demands_[key_] = demand;
    demands_.apply();
}

StreamDemands::Hold::~Hold() {
    std::lock_guard guard(demands_.lock_);
    demands_.demands_.erase(key_);
    try {
        demands_.apply();
    } catch (const std::exception&) {
        // The agent has gone: there is no stream left to change.
    }
}

void StreamDemands::apply() {
    StreamDemand wanted;
    for (const auto& [key, demand] : demands_) {
        wanted.fps = std::max(wanted.fps, demand.fps);
        wanted.qualityPercent = std::max(wanted.qualityPercent, demand.qualityPercent);
        wanted.scale = std::max(wanted.scale, demand.scale);
    }
    if (wanted == applied_) return;
    send_(client::CommandLine::stream(wanted.fps, wanted.qualityPercent, wanted.scale));
    applied_ = wanted;
}

}  // namespace kestrim::tool::mcp
