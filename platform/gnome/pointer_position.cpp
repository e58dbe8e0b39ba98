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
    if (unconfirmedSince_) {
        const bool confirms =
            position_ && std::abs(at.x - position_->x) <= kSamePlace && std::abs(at.y - position_->y) <= kSamePlace;
        const double age = clock_.now() - *unconfirmedSince_;
        if (!confirms && age < kSettleSeconds) return;
        unconfirmedSince_.reset();
    }
    position_ = at;
}

std::optional<Point> PointerPosition::location() const {
    std::lock_guard guard(lock_);
    return position_;
}

}  // namespace kestrim::gnome
