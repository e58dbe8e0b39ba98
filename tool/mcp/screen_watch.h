#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/packet_decoder.h"
#include "tool/mcp/cancel_token.h"

namespace kestrim::tool::mcp {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A frame as a call sees it: shared, never copied, with when it came.
struct SeenFrame {
    std::shared_ptr<const client::VideoFrame> frame;
    uint64_t sequence = 0;  // 1 for the agent's first frame, then one more each
    TimePoint arrived;
};

// What one agent has said, as the calls wait for it: its frames (the newest
// one, and the newest that answered a numbered keyframe), its text lines
// and whether it is lost. The agent's reading thread feeds it; calls wait on
// it with a deadline and their cancel token.
//
// Threads: any; one lock, held only to copy or set a few fields (never
// while sending, decoding or calling out, except to notify).
class ScreenWatch {
public:
    // From the thread that reads the agent.
    void onFrame(client::VideoFrame frame, TimePoint arrived);
    void onText(std::string line);
    // The agent ended or can no longer do its work; every wait fails with `why`.
    void onLost(std::string why);

    std::optional<SeenFrame> newest() const;
    std::optional<std::string> lost() const;

    // A number for the next numbered keyframe: 1..65535, round and round.
    uint16_t nextKeyframeNumber();
    // The first frame that answers keyframe `number` or a later one, once
    // it has come; nothing at the deadline. Throws ToolFailure when the
    // agent is lost, Cancelled when the call is.
    std::optional<SeenFrame> waitForAnswer(uint16_t number, TimePoint deadline, CancelToken& cancel);
    // The frame after `sequence` (or the oldest of the last few kept, when
    // more have come since), as waitForAnswer.
    std::optional<SeenFrame> waitForFrameAfter(uint64_t sequence, TimePoint deadline, CancelToken& cancel);

    // The count of text lines so far, to wait for a reply to what is sent next.
    uint64_t textMark() const;
    // The first text line after `mark` that starts with `prefix`, as waitForAnswer.
    std::optional<std::string> waitForText(uint64_t mark, std::string_view prefix, TimePoint deadline,
                                           CancelToken& cancel);

    // Whether a frame carrying `carried` answers keyframe `asked`: it carries
    // that number or a later one (the agent answers several asked before
    // one frame with the last).
    static bool answersKeyframe(uint16_t carried, uint16_t asked);

    // How long a numbered keyframe took to be answered, lately.
    std::chrono::microseconds keyframeLatency() const;
    void recordKeyframeLatency(std::chrono::microseconds taken);

private:
    template <typename Ready>
    void waitUntil(Ready ready, std::unique_lock<std::mutex>& lock, TimePoint deadline, CancelToken& cancel);
    void wake();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<SeenFrame> recent_;  // the last few frames, oldest first
    std::optional<SeenFrame> newestAnswer_;
    uint16_t newestAnswerNumber_ = 0;
    uint16_t lastNumber_ = 0;
    std::deque<std::pair<uint64_t, std::string>> texts_;  // the last few, with their counts
    uint64_t textCount_ = 0;
    std::optional<std::string> lost_;
    std::chrono::microseconds latency_{15000};
};

}  // namespace kestrim::tool::mcp
