#include "tool/mcp/stillness.h"

namespace kestrim::tool::mcp {

bool Stillness::onFrame(const std::vector<uint8_t>& jpeg, TimePoint arrived) {
    if (!lastChange_) {
        lastChange_ = arrived;
        first_ = jpeg;
        previous_ = jpeg;
        return false;
    }
    if (jpeg == previous_) return false;
    previous_ = jpeg;
    lastChange_ = arrived;
    changed_ = changed_ || jpeg != first_;
    return true;
}

}  // namespace kestrim::tool::mcp
