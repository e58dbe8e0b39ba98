#include "platform/gnome/frame_moments.h"

namespace kestrim::gnome {

double frameTakenAt(std::optional<double> stampedAt, double arrivedAt) {
    if (!stampedAt || *stampedAt > arrivedAt) return arrivedAt - kInFlightSeconds - kComposeSeconds;
    return *stampedAt - kComposeSeconds;
}

void StillScreenCheck::requested(double at) { requestedAt_ = at; }

bool StillScreenCheck::wantsCall() const { return requestedAt_ && *requestedAt_ > coveredUpTo_ && !sentAt_; }

void StillScreenCheck::callSent(double at) {
    sentAt_ = at;
    coveredUpTo_ = at;
}

void StillScreenCheck::callAnswered(double at) {
    if (!sentAt_) return;
    answered_.push_back(Answered{*sentAt_, at + kInFlightSeconds});
    sentAt_.reset();
}

void StillScreenCheck::callFailed() { sentAt_.reset(); }

std::optional<double> StillScreenCheck::nextDue() const {
    if (answered_.empty()) return std::nullopt;
    return answered_.front().dueAt;
}

std::optional<double> StillScreenCheck::take(double now, bool newestTaken) {
    if (!newestTaken) return std::nullopt;
    std::optional<double> stamp;
    while (!answered_.empty() && answered_.front().dueAt <= now) {
        stamp = answered_.front().covers;
        answered_.pop_front();
    }
    return stamp;
}

}  // namespace kestrim::gnome
