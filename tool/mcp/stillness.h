#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrim::tool::mcp {

using TimePoint = std::chrono::steady_clock::time_point;

// The decisions of a wait, from the frames it sees: when the screen counts
// as still, and when to ask the agent for a numbered keyframe first. The
// agent sends frames when the screen may have changed, so a quiet period
// without a differing frame is stillness only if the agent is still
// answering: a keyframe asked for near the end of the period must show what
// the last frame showed, and come in about the time an answer takes (one
// that comes late means the agent was stuck and saw nothing meanwhile: the
// period starts again from it). A frame identical to the one before (a repaint of
// the same pixels, a keyframe of a still screen) is not a change.
//
// Pure logic: times come in as arguments.
class Stillness {
public:
    enum class Until { Still, Change };
    struct Next {
        enum class Action { Wait, AskKeyframe, Still } action;
        std::optional<TimePoint> until;  // for Wait: when to ask again; none: till a frame comes
    };

    // `baseline` is the newest frame when the wait began (empty when none
    // came yet); the quiet period starts at `start` at the earliest.
    Stillness(TimePoint start, std::chrono::milliseconds quietPeriod, Until until, std::vector<uint8_t> baseline);

    // A frame came; `answersAsk` when it answers the keyframe asked for.
    void onFrame(const std::vector<uint8_t>& jpeg, TimePoint arrived, bool answersAsk);
    // A frame of other settings came (another size: someone changed the
    // stream's scale): it cannot be compared with those before, so it is
    // the new baseline, no change seen, and the quiet period starts again.
    void rebase(const std::vector<uint8_t>& jpeg, TimePoint arrived, bool answersAsk);
    // What to do at `now`, given how long a keyframe takes to be answered.
    Next next(TimePoint now, std::chrono::microseconds keyframeLatency) const;
    // The keyframe that next() called for was asked for at `now`; its
    // answer vouches for the screen if it comes within `timely`.
    void asked(TimePoint now, std::chrono::microseconds timely);

    // Whether any frame differed from the baseline.
    bool changed() const { return changed_; }
    bool askPending() const { return askPending_; }

private:
    std::chrono::milliseconds quietPeriod_;
    Until until_;
    std::vector<uint8_t> baseline_;
    std::vector<uint8_t> previous_;
    TimePoint lastChange_;
    bool askPending_ = false;           // a keyframe asked for and not answered yet
    TimePoint answerDueBy_;             // when its answer must come to vouch for the screen
    bool askStale_ = false;             // the screen changed since it was asked for
    bool confirmed_ = false;            // a keyframe asked since the last change showed no change
    bool changed_ = false;
};

}  // namespace kestrim::tool::mcp
