#include "tool/web/connection_slots.h"

#include <utility>

namespace kestrim::tool::web {

ConnectionSlots::Slot::Slot(Slot&& other) noexcept
    : entries_(std::move(other.entries_)), at_(other.at_) {}

ConnectionSlots::Slot& ConnectionSlots::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        entries_ = std::move(other.entries_);
        at_ = other.at_;
    }
    return *this;
}

void ConnectionSlots::Slot::setCloser(std::function<void()> close) {
    if (entries_) at_->close = std::move(close);
}

void ConnectionSlots::Slot::release() {
    if (!entries_) return;
    if (at_->counted) --entries_->counted;
    entries_->list.erase(at_);
    entries_.reset();
}

ConnectionSlots::Slot ConnectionSlots::take(std::function<void()> close) {
    for (auto it = entries_->list.begin(); entries_->counted >= capacity_ && it != entries_->list.end(); ++it) {
        if (!it->counted) continue;
        // Out of the count at once; its entry goes when its connection has
        // seen the close and ended.
        it->counted = false;
        --entries_->counted;
        if (it->close) std::exchange(it->close, nullptr)();
    }
    entries_->list.push_back({std::move(close)});
    ++entries_->counted;
    return Slot(entries_, std::prev(entries_->list.end()));
}

}  // namespace kestrim::tool::web
