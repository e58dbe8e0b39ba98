#include "tool/mcp/stillness.h"

namespace kestrim::tool::mcp {

Stillness::Stillness(TimePoint start, std::chrono::milliseconds quietPeriod, Until until,
                     std::vector<uint8_t> baseline)
    : quietPeriod_(quietPeriod), until_(until), baseline_(std::move(baseline)), previous_(baseline_),
      lastChange_(start) {}

void Stillness::onFrame(const std::vector<uint8_t>& jpeg, TimePoint arrived, bool answersAsk) {
    const bool differs = jpeg != previous_;
    if (differs) {
        previous_ = jpeg;
        lastChange_ = std::max(lastChange_, arrived);
        confirmed_ = false;
        changed_ = changed_ || jpeg != baseline_;
        // An answer still to come was asked for before this change: it cannot
        // vouch for the period after it.
        askStale_ = askStale_ || (askPending_ && !answersAsk);
    }
    if (!answersAsk) return;
    const bool late = arrived > answerDueBy_;
    confirmed_ = !differs && !askStale_ && !late;
    // The agent was stuck meanwhile and saw nothing of the screen: the
    // period starts again from when it answered.
    if (late) lastChange_ = std::max(lastChange_, arrived);
    askPending_ = false;
    askStale_ = false;
}

void Stillness::rebase(const std::vector<uint8_t>& jpeg, TimePoint arrived, bool answersAsk) {
    baseline_ = previous_ = jpeg;
    lastChange_ = std::max(lastChange_, arrived);
    confirmed_ = false;
    if (answersAsk) askPending_ = false;
    askStale_ = askPending_;
}

void Stillness::asked(TimePoint now, std::chrono::microseconds timely) {
    askPending_ = true;
    answerDueBy_ = now + timely;
    askStale_ = false;
    confirmed_ = false;
}

Stillness::Next Stillness::next(TimePoint now, std::chrono::microseconds keyframeLatency) const {
    if (until_ == Until::Change && !changed_) return {Next::Action::Wait, std::nullopt};
    const TimePoint stillAt = lastChange_ + quietPeriod_;
    if (confirmed_) {
        if (now >= stillAt) return {Next::Action::Still, std::nullopt};
        return {Next::Action::Wait, stillAt};
    }
    if (askPending_) return {Next::Action::Wait, std::nullopt};
    // Asked for early by the time its answer takes, so that it comes as the period ends.
    const TimePoint askAt = stillAt - keyframeLatency;
    if (now >= askAt) return {Next::Action::AskKeyframe, std::nullopt};
    return {Next::Action::Wait, askAt};
}

}  // namespace kestrim::tool::mcp
