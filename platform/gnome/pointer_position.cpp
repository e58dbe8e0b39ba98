#include "platform/gnome/pointer_position.h"

#include <cmath>

namespace kestrim::gnome {

void PointerPosition::moved(Point to) {
    std::lock_guard guard(lock_);
    position_ = to;
    unconfirmedSince_ = clock_.now();
}

void PointerPosition::seen(Point at) {
    std::lock_guard guard(lock_);
    const bool confirms =
        position_ && std::abs(at.x - position_->x) <= kSamePlace && std::abs(at.y - position_->y) <= kSamePlace;
    if (confirms) {
        unconfirmedSince_.reset();
        return;
    }
    if (unconfirmedSince_ && clock_.now() - *unconfirmedSince_ < kSettleSeconds) return;
    unconfirmedSince_.reset();
    position_ = at;
}

std::optional<Point> PointerPosition::location() const {
    std::lock_guard guard(lock_);
    return position_;
}

}  // namespace kestrim::gnome
