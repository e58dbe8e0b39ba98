#include "tool/mcp/screen_watch.h"

#include <algorithm>

#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

// Text lines kept for the calls waiting on replies, and frames for the
// calls that watch each one.
constexpr size_t kKeptTexts = 32;
constexpr size_t kKeptFrames = 16;
// Keyframe numbers go 1..65535; the answer to a number is a frame carrying
// it or one of the half of the ring asked after it.
constexpr unsigned kNumbers = 65535;
constexpr auto kLongestLatency = std::chrono::microseconds(50000);

}  // namespace

void ScreenWatch::onFrame(client::VideoFrame frame, TimePoint arrived) {
    const uint16_t number = frame.answerNumber;
    auto shared = std::make_shared<const client::VideoFrame>(std::move(frame));
    {
        std::lock_guard guard(lock_);
        const uint64_t sequence = recent_.empty() ? 1 : recent_.back().sequence + 1;
        recent_.push_back(SeenFrame{std::move(shared), sequence, arrived});
        if (recent_.size() > kKeptFrames) recent_.pop_front();
        if (number != 0) {
            newestAnswer_ = recent_.back();
            newestAnswerNumber_ = number;
        }
    }
    changed_.notify_all();
}

void ScreenWatch::onText(std::string line) {
    {
        std::lock_guard guard(lock_);
        texts_.emplace_back(++textCount_, std::move(line));
        if (texts_.size() > kKeptTexts) texts_.pop_front();
    }
    changed_.notify_all();
}

void ScreenWatch::onLost(std::string why) {
    {
        std::lock_guard guard(lock_);
        if (!lost_) lost_ = std::move(why);
    }
    changed_.notify_all();
}

std::optional<SeenFrame> ScreenWatch::newest() const {
    std::lock_guard guard(lock_);
    if (recent_.empty()) return std::nullopt;
    return recent_.back();
}

std::optional<std::string> ScreenWatch::lost() const {
    std::lock_guard guard(lock_);
    return lost_;
}

uint16_t ScreenWatch::nextKeyframeNumber() {
    std::lock_guard guard(lock_);
    lastNumber_ = static_cast<uint16_t>(lastNumber_ % kNumbers + 1);
    return lastNumber_;
}

bool ScreenWatch::answersKeyframe(uint16_t carried, uint16_t asked) {
    if (carried == 0) return false;
    const unsigned ahead = (carried + kNumbers - asked) % kNumbers;
    return ahead < kNumbers / 2;
}

// Taking the lock first: a waiter between its check and its wait cannot miss it.
void ScreenWatch::wake() {
    { std::lock_guard guard(lock_); }
    changed_.notify_all();
}

template <typename Ready>
void ScreenWatch::waitUntil(Ready ready, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                            CancelToken& cancel) {
    while (!ready() && !lost_ && !cancel.cancelled()) {
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    if (cancel.cancelled()) throw Cancelled();
    if (lost_ && !ready()) throw ToolFailure(*lost_);
}

std::optional<SeenFrame> ScreenWatch::waitForAnswer(uint16_t number, TimePoint deadline, CancelToken& cancel) {
    const CancelToken::Waking waking(cancel, [this] { wake(); });
    std::unique_lock lock(lock_);
    const auto ready = [&] { return answersKeyframe(newestAnswerNumber_, number); };
    waitUntil(ready, lock, deadline, cancel);
    if (!ready()) return std::nullopt;
    return newestAnswer_;
}

std::optional<SeenFrame> ScreenWatch::waitForFrameAfter(uint64_t sequence, TimePoint deadline, CancelToken& cancel) {
    const CancelToken::Waking waking(cancel, [this] { wake(); });
    std::unique_lock lock(lock_);
    const auto ready = [&] { return !recent_.empty() && recent_.back().sequence > sequence; };
    waitUntil(ready, lock, deadline, cancel);
    if (!ready()) return std::nullopt;
    return *std::find_if(recent_.begin(), recent_.end(), [&](const SeenFrame& f) { return f.sequence > sequence; });
}

uint64_t ScreenWatch::textMark() const {
    std::lock_guard guard(lock_);
    return textCount_;
}

std::optional<std::string> ScreenWatch::waitForText(uint64_t mark, std::string_view prefix, TimePoint deadline,
                                                    CancelToken& cancel) {
    const CancelToken::Waking waking(cancel, [this] { wake(); });
    std::unique_lock lock(lock_);
    const auto found = [&] {
        return std::find_if(texts_.begin(), texts_.end(),
                            [&](const auto& text) { return text.first > mark && text.second.starts_with(prefix); });
    };
    waitUntil([&] { return found() != texts_.end(); }, lock, deadline, cancel);
    const auto text = found();
    if (text == texts_.end()) return std::nullopt;
    return text->second;
}

std::chrono::microseconds ScreenWatch::keyframeLatency() const {
    std::lock_guard guard(lock_);
    return latency_;
}

void ScreenWatch::recordKeyframeLatency(std::chrono::microseconds taken) {
    std::lock_guard guard(lock_);
    // A moving average, a quarter of the way to each new measure.
    latency_ = std::min(kLongestLatency, latency_ + (taken - latency_) / 4);
}

}  // namespace kestrim::tool::mcp
