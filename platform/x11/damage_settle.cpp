#include "platform/x11/damage_settle.h"

#include <algorithm>

namespace kestrim::x11 {

void DamageSettle::damaged(double now, bool fromIdle) {
    if (fromIdle) firstDamage_ = now;
    lastDamage_ = now;
}

void DamageSettle::grabbed() { firstDamage_.reset(); }

std::optional<double> DamageSettle::settledAt() const {
    if (!firstDamage_) return std::nullopt;
    return std::min(lastDamage_ + kQuietSeconds, *firstDamage_ + kLongestWaitSeconds);
}

}  // namespace kestrim::x11
