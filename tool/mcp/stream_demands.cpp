#include "tool/mcp/stream_demands.h"

#include <algorithm>
#include <vector>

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

void StreamDemands::linger(StreamDemand demand, TimePoint until) {
    std::lock_guard guard(lock_);
    lingering_.emplace(demand, until);
    apply();
}

void StreamDemands::expire(TimePoint now) {
    std::lock_guard guard(lock_);
    if (!lingering_ || lingering_->second > now) return;
    lingering_.reset();
    apply();
}

void StreamDemands::apply() {
    StreamDemand wanted;
    std::vector<StreamDemand> all;
    for (const auto& [key, demand] : demands_) all.push_back(demand);
    if (lingering_) all.push_back(lingering_->first);
    for (const StreamDemand& demand : all) {
        wanted.fps = std::max(wanted.fps, demand.fps);
        wanted.qualityPercent = std::max(wanted.qualityPercent, demand.qualityPercent);
        wanted.scale = std::max(wanted.scale, demand.scale);
    }
    if (wanted == applied_) return;
    send_(client::CommandLine::stream(wanted.fps, wanted.qualityPercent, wanted.scale));
    applied_ = wanted;
}

}  // namespace kestrim::tool::mcp
