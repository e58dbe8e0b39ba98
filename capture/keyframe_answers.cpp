#include "capture/keyframe_answers.h"

namespace kestrim {

void KeyframeAnswers::ask(uint16_t number, double askedAt) {
    std::lock_guard guard(lock_);
    if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
    waiting_.push_back(Request{number, askedAt});
}

// Strictly before: of two equal clock readings, either may have come first.
size_t KeyframeAnswers::askedBefore(std::optional<double> takenAt) const {
    if (!takenAt) return 0;
    size_t count = 0;
    while (count < waiting_.size() && waiting_[count].askedAt < *takenAt) ++count;
    return count;
}

uint16_t KeyframeAnswers::answerFor(std::optional<double> takenAt) const {
    std::lock_guard guard(lock_);
    const size_t answered = askedBefore(takenAt);
    return answered ? waiting_[answered - 1].number : 0;
}

uint16_t KeyframeAnswers::take(std::optional<double> takenAt) {
    std::lock_guard guard(lock_);
    const size_t answered = askedBefore(takenAt);
    if (!answered) return 0;
    const uint16_t number = waiting_[answered - 1].number;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(answered));
    return number;
}

}  // namespace kestrim
