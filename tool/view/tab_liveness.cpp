#include "tool/view/tab_liveness.h"

namespace kestrim::tool::view {

void TabLiveness::heard(TimePoint now) {
    lastHeard_ = now;
    asked_.reset();
}

TabLiveness::Action TabLiveness::check(TimePoint now, bool holdsInput) {
    if (!holdsInput) {
        asked_.reset();
        return Action::None;
    }
    if (asked_) {
        if (now - *asked_ < kAnswer) return Action::None;
        asked_.reset();
        lastHeard_ = now;  // what it held is let go: nothing more to ask about it
        return Action::Release;
    }
    if (now - lastHeard_ < kQuiet) return Action::None;
    asked_ = now;
    return Action::Ping;
}

}  // namespace kestrim::tool::view
